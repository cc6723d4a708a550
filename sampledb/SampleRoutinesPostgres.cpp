// The sample database's routines on a PostgreSQL server, in PL/pgSQL, with the results of the C++
// ones of SampleRoutines.cpp. Each is a function or procedure named by its dotted name inside its
// schema (ZORVA.PKG_ZORVA.GET_EMPRESA is "ZORVA"."PKG_ZORVA.GET_EMPRESA"), as the translator's
// PostgreSQL printer calls it: functions for what a query reads, procedures for what a block calls.
// Package state lives in settings of the session ("zorva.*"), so it belongs to the connection as the
// embedded engine's session map does. They run with the caller's rights.
#include "sampledb/SampleRoutines.h"

namespace zorva::sampledb {

// Hands out one constant script that defines a shared whole-number check and the server's
// counterparts of the registered routines. The company setting is written by one procedure and
// read back by a function, while inconsistencies grow as a JSON array that is inserted as rows and
// emptied, or just emptied. The check comes first because the list functions are written in SQL,
// and PostgreSQL by default resolves the names in such a body when it creates the function. For
// the same reason the schemas and tables must exist before the script runs.
const std::string& PostgresRoutinesScript()
{
    // The raw literal keeps quotes and line breaks as written, and the $$ bodies need no doubled
    // apostrophes. Quoted names keep their capitals and make "PKG_ZORVA.GET_EMPRESA" one name with
    // a dot in it. A setting cannot hold null, so '' stands for it: SET_EMPRESA stores '' for a
    // null company and NULLIF turns it back. The true in current_setting gives null instead of an
    // error for a setting never made, and the false in set_config keeps the value beyond the
    // current transaction. The pattern's lookahead refuses "ORA-009421", which has a sixth digit.
    static const std::string script = R"SQL(
-- ORA-06502 as the embedded routines raise it (SQLSTATE 22023, which the driver reports so).
CREATE OR REPLACE FUNCTION "ZORVA"."ZORVA_WHOLE_NUMBER"(v numeric, what text) RETURNS numeric
    LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF v IS NOT NULL AND (v <> trunc(v) OR abs(v) > 9.0e15) THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = 'numeric or value error: ' || what || ' is not a whole number';
    END IF;
    RETURN v;
END $$;

CREATE OR REPLACE FUNCTION "ZORVA"."PKG_ZORVA.GET_EMPRESA"() RETURNS numeric
    LANGUAGE sql STABLE AS $$ SELECT CAST(NULLIF(current_setting('zorva.empresa', true), '') AS numeric) $$;

CREATE OR REPLACE PROCEDURE "ZORVA"."PKG_ZORVA.SET_EMPRESA"(empresa numeric) LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('zorva.empresa',
                       COALESCE(CAST("ZORVA"."ZORVA_WHOLE_NUMBER"(empresa, 'the company code') AS text), ''),
                       false);
END $$;

-- The enterprise's users work in Brazilian Portuguese with dates as dd/mm/yyyy and the decimal comma.
-- The server's own settings stay as the driver set them: these are the session's, for whoever asks.
CREATE OR REPLACE PROCEDURE "ZORVA"."SET_NLS_PARAMETERS"() LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('zorva.nls_language', 'BRAZILIAN PORTUGUESE', false);
    PERFORM set_config('zorva.nls_territory', 'BRAZIL', false);
    PERFORM set_config('zorva.nls_date_format', 'DD/MM/YYYY', false);
    PERFORM set_config('zorva.nls_numeric_characters', ',.', false);
END $$;

-- An error text's "ORA-nnnnn" codes in order (a stacked error names the failure first): the first
-- one with a message kept in ZORVA.MENSAGEM_ERRO gives it; without one, the text as it is.
CREATE OR REPLACE FUNCTION "ZORVA"."PKG_ERRO.MENSAGEM_ERRO"(texto text) RETURNS text
    LANGUAGE plpgsql STABLE AS $$
DECLARE
    code text;
    message text;
BEGIN
    IF texto IS NULL THEN
        RETURN NULL;
    END IF;
    FOR code IN SELECT m[1] FROM regexp_matches(texto, '(ORA-[0-9]{5})(?![0-9])', 'g') AS m LOOP
        SELECT "MENSAGEM" INTO message FROM "ZORVA"."MENSAGEM_ERRO" WHERE "CODIGO_ERRO" = code;
        IF message IS NOT NULL THEN
            RETURN message;
        END IF;
    END LOOP;
    RETURN texto;
END $$;

-- The inconsistencies a posting collected, as a JSON array in a setting of the session.
CREATE OR REPLACE PROCEDURE "ZORVA_FIS"."PKG_INCONSISTENCIA_CONTABIL.ADICIONA_INCONSISTENCIA"(
    empresa numeric, data timestamp, chave numeric, especie text, documento text, descricao text)
    LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('zorva.inconsistencias',
        CAST(COALESCE(CAST(NULLIF(current_setting('zorva.inconsistencias', true), '') AS jsonb), '[]')
             || jsonb_build_array(jsonb_build_object(
                    'CODIGO_EMPRESA', empresa, 'DATA', data, 'CHAVE', chave, 'ESPECIE', especie,
                    'DOCUMENTO', documento, 'DESCRICAO_ERRO', descricao)) AS text),
        false);
END $$;

-- Written once: a second call of the same failed posting must not list them twice.
CREATE OR REPLACE PROCEDURE "ZORVA_FIS"."PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"()
    LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO "ZORVA_FIS"."INCONSISTENCIA_CONTABILIZACAO"
        ("CODIGO_EMPRESA", "DATA", "CHAVE", "ESPECIE", "DOCUMENTO", "DESCRICAO_ERRO")
    SELECT "CODIGO_EMPRESA", "DATA", "CHAVE", "ESPECIE", "DOCUMENTO", "DESCRICAO_ERRO"
    FROM jsonb_populate_recordset(CAST(NULL AS "ZORVA_FIS"."INCONSISTENCIA_CONTABILIZACAO"),
        COALESCE(CAST(NULLIF(current_setting('zorva.inconsistencias', true), '') AS jsonb), '[]'));
    PERFORM set_config('zorva.inconsistencias', '', false);
END $$;

CREATE OR REPLACE PROCEDURE "ZORVA_FIS"."PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"()
    LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('zorva.inconsistencias', '', false);
END $$;

-- "4510, 4522": the delivered purchase orders of an invoice; NULL when there are none.
CREATE OR REPLACE FUNCTION "ZORVA_MAT"."PKG_ORDEM_COMPRA_ENTREGUE.CONCATENA_ORDEM_COMPRA"(nota numeric)
    RETURNS text LANGUAGE sql STABLE AS $$
    SELECT NULLIF(string_agg(CAST(CAST(trunc(o."NUMERO_ORDEM_COMPRA") AS bigint) AS text), ', '
                             ORDER BY o."NUMERO_ORDEM_COMPRA"), '')
    FROM "ZORVA_MAT"."ORDEM_COMPRA_ENTREGUE" o
    WHERE o."SEQUENCIAL_NOTA_ENTRADA" = "ZORVA"."ZORVA_WHOLE_NUMBER"(nota, 'the invoice sequence number')
$$;

-- "15/02/2024, 15/03/2024": the due dates of an invoice's payable titles; NULL when there are none.
CREATE OR REPLACE FUNCTION "ZORVA_FIN"."PKG_TITULO_PAGAR.CONCATENA_VENCIMENTO_NOTA"(nota numeric)
    RETURNS text LANGUAGE sql STABLE AS $$
    SELECT NULLIF(string_agg(to_char(t."DATA_VENCIMENTO", 'DD/MM/YYYY'), ', '
                             ORDER BY t."DATA_VENCIMENTO", t."PARCELA", t."SEQUENCIAL_TITULO_PAGAR"), '')
    FROM "ZORVA_FIN"."TITULO_PAGAR" t
    WHERE t."SEQUENCIAL_NOTA_ENTRADA" = "ZORVA"."ZORVA_WHOLE_NUMBER"(nota, 'the invoice sequence number')
      AND t."DATA_VENCIMENTO" IS NOT NULL
$$;
)SQL";
    // Several results here are paired with code in SampleRoutines.cpp and must change together
    // with it: the 9.0e15 limit with WholeNumber, the 'DD/MM/YYYY' picture with DayMonthYear, and
    // the ', ' separator and sort order with the two list queries. string_agg skips nulls and
    // gives null for no rows, matching JoinedList. The cast to bigint prints an order number
    // without decimals. jsonb_populate_recordset takes the column types from the table's own row
    // type, so the JSON keys have to equal its column names.
    return script;
}

} // namespace zorva::sampledb
