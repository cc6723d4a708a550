SELECT razao_social "Razão Social", Codigo_Fornecedor "Código"
  FROM ZORVA_MAT.Fornecedor
 WHERE razao_social like :wordsearch 