SELECT DESCRICAO "Descrição", SEQUENCIAL_CATEGORIA_ENTRADA "Sequencial"
  FROM ZORVA_MAT.Categoria_nota_entrada
 WHERE DESCRICAO like :wordsearch 