select * from(
select codigo_empresa,
       '('||to_char(codigo_empresa,'09')||') '||razao_social razao_social
from zorva_fis.empresa
where exists (select E.codigo_empresa
                from zorva_rh.funcionario_empresa E,
                     zorva_rh.funcionario F
               where F.username = USERNAME
                 and E.codigo_funcionario = F.codigo_funcionario
                 and E.codigo_empresa = empresa.codigo_empresa)
               union all
               select 0,'<Todas>' from dual
)order by  razao_social