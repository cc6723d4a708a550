// Word lists the generator draws Brazilian names, addresses and goods from.
#pragma once

#include <string>
#include <vector>

namespace zorva::sampledb {

// Supplies fixed word tables for making up names, addresses and goods. Each table is a static
// inside its accessor, built on the first call and handed out by const reference, so callers share
// one copy that lasts until the program ends. Entries carry no key and are reached by position, so
// inserting, removing or reordering one changes what a given index yields. Values that belong
// together sit in one entry: a city with its state and area codes, a good with its unit and price.
struct City {
    const char* Name;
    const char* Uf;
    // Not interchangeable with AreaCode, although CURITIBA has 41 in both: SÃO PAULO pairs 35 with
    // "11".
    int UfCode; // IBGE code of the state, the first two digits of an invoice's access key
    // Text, and particular to the city rather than the state: CURITIBA has "41" and LONDRINA "43"
    // within PR.
    const char* AreaCode;
};

struct Good {
    const char* Name;
    // The codes here have one or two characters; the schema's CODIGO_UNIDADE_MEDIDA columns take
    // at most three.
    const char* Unit;
    // Whole cents keep money out of binary fractions: 189000 is 1,890.00. Multiply by a quantity
    // in 64 bits, because 4,679 pieces at 459000 already pass the range of a 32-bit int.
    int PriceCents; // typical unit price
};

// The enterprise sits in Paraná; suppliers outside it sell interstate.
inline const std::vector<City>& Cities()
{
    // Five of the twelve entries are in PR, so an even draw would land there 5 times in 12. Adding
    // cities of other states lowers that share.
    static const std::vector<City> cities = {
        {"CURITIBA", "PR", 41, "41"},     {"LONDRINA", "PR", 41, "43"},
        {"MARINGÁ", "PR", 41, "44"},      {"CASCAVEL", "PR", 41, "45"},
        {"PONTA GROSSA", "PR", 41, "42"}, {"SÃO PAULO", "SP", 35, "11"},
        {"CAMPINAS", "SP", 35, "19"},     {"JOINVILLE", "SC", 42, "47"},
        {"PORTO ALEGRE", "RS", 43, "51"}, {"BELO HORIZONTE", "MG", 31, "31"},
        {"GOIÂNIA", "GO", 52, "62"},      {"RIO DE JANEIRO", "RJ", 33, "21"},
    };
    return cities;
}

inline const std::vector<std::string>& SupplierStems()
{
    // The 18 stems joined with the 24 family names give 432 pairs, so a longer run of suppliers
    // has to repeat some.
    static const std::vector<std::string> stems = {
        "FERRAGENS",   "AGRO INSUMOS", "DISTRIBUIDORA", "COMERCIAL",  "INDÚSTRIA QUÍMICA", "METALÚRGICA",
        "ATACADÃO",    "PAPELARIA",    "ELÉTRICA",      "AUTO PEÇAS", "MADEIREIRA",        "TRANSPORTES",
        "COOPERATIVA", "SEMENTES",     "EMBALAGENS",    "TINTAS",     "HIDRÁULICA",        "INFORMÁTICA",
    };
    return stems;
}

inline const std::vector<std::string>& FamilyNames()
{
    static const std::vector<std::string> names = {
        "SILVA",   "SANTOS",    "OLIVEIRA", "SOUZA",   "RODRIGUES",  "FERREIRA", "ALVES",   "PEREIRA",
        "LIMA",    "GOMES",     "COSTA",    "RIBEIRO", "MARTINS",    "CARVALHO", "ARAÚJO",  "MELO",
        "BARBOSA", "CONCEIÇÃO", "ROCHA",    "DIAS",    "NASCIMENTO", "ANDRADE",  "MOREIRA", "NUNES",
    };
    return names;
}

inline const std::vector<std::string>& CompanySuffixes()
{
    // The repeated "LTDA" is a weight: an even draw gives it 2 times in 6. No entry starts with a
    // space, so whoever joins a suffix supplies the separator.
    static const std::vector<std::string> suffixes = {"LTDA", "LTDA",   "LTDA - ME",
                                                      "S.A.", "EIRELI", "& CIA LTDA"};
    return suffixes;
}

inline const std::vector<std::string>& Streets()
{
    // "ROD. BR-277 KM" is cut so that the address number after it reads as the kilometre.
    static const std::vector<std::string> streets = {
        "RUA XV DE NOVEMBRO",   "AV. BRASIL",
        "RUA MARECHAL DEODORO", "AV. GETÚLIO VARGAS",
        "RUA DAS PALMEIRAS",    "ROD. BR-277 KM",
        "RUA SÃO JOSÉ",         "AV. PARANÁ",
        "RUA TIRADENTES",       "AV. JUSCELINO KUBITSCHEK",
        "RUA DOM PEDRO II",     "ESTRADA DA RIBEIRA",
    };
    return streets;
}

// Stock goods; the generator adds a size or grade to each to make the material list.
inline const std::vector<Good>& Goods()
{
    static const std::vector<Good> goods = {
        {"PARAFUSO SEXTAVADO ZINCADO", "PC", 85},
        {"PORCA SEXTAVADA", "PC", 32},
        {"ARRUELA LISA", "PC", 12},
        {"CABO FLEXÍVEL 2,5MM", "M", 310},
        {"DISJUNTOR TERMOMAGNÉTICO", "UN", 2890},
        {"LÂMPADA LED 9W", "UN", 1290},
        {"ÓLEO LUBRIFICANTE 15W40", "L", 2450},
        {"GRAXA DE LÍTIO", "KG", 3890},
        {"FILTRO DE ÓLEO", "UN", 4200},
        {"PNEU 295/80 R22,5", "UN", 189000},
        {"PAPEL A4 75G", "CX", 24900},
        {"TONER PARA IMPRESSORA", "UN", 38900},
        {"DETERGENTE NEUTRO", "L", 690},
        {"LUVA NITRÍLICA", "CX", 4590},
        {"CIMENTO CP II", "SC", 3690},
        {"TINTA ACRÍLICA BRANCA", "L", 2290},
        {"TUBO PVC SOLDÁVEL", "M", 1150},
        {"REGISTRO DE GAVETA", "UN", 6790},
        {"ADUBO NPK 04-14-08", "SC", 15900},
        {"SEMENTE DE SOJA", "SC", 42000},
        {"SEMENTE DE MILHO HÍBRIDO", "SC", 61000},
        {"HERBICIDA GLIFOSATO", "L", 3290},
        {"CALCÁRIO DOLOMÍTICO", "KG", 18},
        {"RAÇÃO BOVINA", "SC", 8900},
        {"ARAME FARPADO", "UN", 38900},
        {"MOURÃO DE EUCALIPTO", "UN", 2890},
        {"BATERIA 150AH", "UN", 89000},
        {"CORREIA EM V", "UN", 5490},
        {"ROLAMENTO DE ESFERAS", "UN", 4790},
        {"ELETRODO REVESTIDO", "KG", 2890},
        {"CHAPA DE AÇO CARBONO", "KG", 980},
        {"CANTONEIRA DE AÇO", "M", 2150},
        {"COMPUTADOR DESKTOP", "UN", 389000},
        {"MONITOR LED 24 POLEGADAS", "UN", 89900},
        {"CADEIRA GIRATÓRIA", "UN", 69900},
        {"MESA DE ESCRITÓRIO", "UN", 99000},
        {"MOTOR ELÉTRICO TRIFÁSICO", "UN", 249000},
        {"COMPRESSOR DE AR", "UN", 459000},
        {"EMBALAGEM PLÁSTICA", "KG", 1890},
        {"CAIXA DE PAPELÃO", "UN", 390},
    };
    return goods;
}

inline const std::vector<std::string>& Grades()
{
    // The empty entry stands for a good without a size, so joining it with a fixed space would
    // leave a trailing blank. With the 40 goods, the 16 entries give 640 combinations.
    static const std::vector<std::string> grades = {
        "",       "1/4\"", "3/8\"", "1/2\"", "M8",      "M10",      "M12",      "TIPO A",
        "TIPO B", "20MM",  "25MM",  "32MM",  "PREMIUM", "STANDARD", "REF. 100", "REF. 200"};
    return grades;
}

inline const std::vector<std::string>& FirstNames()
{
    static const std::vector<std::string> names = {"MARIA",   "JOSÉ",      "ANA",    "JOÃO",
                                                   "ANTÔNIO", "FRANCISCA", "CARLOS", "PAULO",
                                                   "LUCAS",   "JULIANA",   "MÁRCIA", "PEDRO"};
    return names;
}

} // namespace zorva::sampledb
