"""The order ODBC gives catalog results: SQLTables by TABLE_TYPE, TABLE_CAT, TABLE_SCHEM, TABLE_NAME;
SQLColumns by TABLE_CAT, TABLE_SCHEM, TABLE_NAME, ORDINAL_POSITION; the catalog, schema and
table-type lists by their own column. Names compare by their bytes (code points), as the server
orders them: "a_b" before "ab", where a case-folded comparison puts it after. Then the catalog
pattern with one catalog at a time."""

from odbc_test import check, connect

SCHEMA = "order_it"
# Byte order; upper-cased they sort AB, A_B, A_C, ZZ.
TABLES = ["a_b", "a_c", "ab", "zz"]


def setup(cursor):
    cursor.execute(f"CREATE SCHEMA IF NOT EXISTS memory.{SCHEMA}")
    cursor.execute(f"DROP VIEW IF EXISTS memory.{SCHEMA}.a_view")
    for name in TABLES:
        cursor.execute(f"DROP TABLE IF EXISTS memory.{SCHEMA}.{name}")
    # Created out of order, with columns whose names do not follow their positions.
    for name in reversed(TABLES):
        cursor.execute(f"CREATE TABLE memory.{SCHEMA}.{name} (z integer, a integer, m integer)")
    cursor.execute(f"CREATE VIEW memory.{SCHEMA}.a_view AS SELECT 1 AS x")


def utf8(value):
    return (value or "").encode("utf-8")


def table_key(row):
    rank = row[3]
    return (utf8(rank), utf8(row[0]), utf8(row[1]), utf8(row[2]))


def check_tables_sorted(rows, what):
    check(rows, f"{what}: rows")
    check(rows == sorted(rows, key=table_key), f"{what} in ODBC's order: {rows[:12]}...")


def test_tables(cursor, what):
    cursor.tables(catalog="memory", schema=SCHEMA, table="%")
    rows = [tuple(r)[:4] for r in cursor.fetchall()]
    expected = [("memory", SCHEMA, name, "TABLE") for name in TABLES] + [("memory", SCHEMA, "a_view", "VIEW")]
    check(rows == expected, f"{what}: tables of {SCHEMA}: {rows}")

    # tpch's system tables first, then its tables, schema by schema.
    cursor.tables(catalog="tpch", schema="%", table="%")
    rows = [tuple(r)[:4] for r in cursor.fetchall()]
    check_tables_sorted(rows, f"{what}: tpch")
    check(rows[0][3] == "SYSTEM TABLE" and rows[-1][3] == "TABLE", f"{what}: tpch's types {rows[0]}, {rows[-1]}")

    # Every catalog: the types lead, the catalogs interleave within each type.
    cursor.tables(catalog="%", schema="%", table="%")
    rows = [tuple(r)[:4] for r in cursor.fetchall()]
    check_tables_sorted(rows, f"{what}: every catalog")
    catalogs = {row[0] for row in rows}
    check({"memory", "system", "tpch"} <= catalogs, f"{what}: catalogs {catalogs}")


def test_columns(cursor, what):
    cursor.columns(catalog="memory", schema=SCHEMA, table="%")
    rows = [(r[2], r[3], r[16]) for r in cursor.fetchall() if r[2] != "a_view"]
    expected = [(name, column, position) for name in TABLES for position, column in enumerate("zam", 1)]
    check(rows == expected, f"{what}: columns of {SCHEMA}: {rows}")

    cursor.columns(catalog="tpch", schema="%", table="%")
    rows = [(utf8(r[0]), utf8(r[1]), utf8(r[2]), r[16]) for r in cursor.fetchall()]
    check(len(rows) > 100 and rows == sorted(rows), f"{what}: tpch's columns in ODBC's order")


def test_lists(cursor):
    cursor.tables(catalog="%", schema="", table="")
    catalogs = [r[0] for r in cursor.fetchall()]
    check(catalogs == sorted(catalogs, key=utf8), f"catalogs: {catalogs}")
    cursor.tables(catalog="", schema="%", table="")
    schemas = [r[1] for r in cursor.fetchall()]
    check(schemas == sorted(schemas, key=utf8), f"schemas: {schemas}")
    # Without a catalog, the schemas of every catalog: one list in name order.
    every = connect(Catalog="").cursor()
    every.tables(catalog="", schema="%", table="")
    schemas = [r[1] for r in every.fetchall()]
    check(len(schemas) > 12 and schemas == sorted(schemas, key=utf8), f"schemas of every catalog: {schemas}")
    cursor.tables(catalog="", schema="", table="", tableType="%")
    types = [r[3] for r in cursor.fetchall()]
    check(types == ["SYSTEM TABLE", "TABLE", "VIEW"], f"table types: {types}")


def test_one_catalog_at_a_time():
    """A catalog pattern with AllowMetadataFromMultipleCatalogs=0 stands for the Catalog setting."""
    cursor = connect(AllowMetadataFromMultipleCatalogs=0).cursor()
    for pattern in ("%", "tp%", "t_ch"):
        cursor.tables(catalog=pattern, schema="tiny", table="nation")
        rows = [tuple(r)[:3] for r in cursor.fetchall()]
        check(rows == [("tpch", "tiny", "nation")], f"tables of catalog pattern {pattern!r}: {rows}")
    cursor.tables(catalog="m%", schema="tiny", table="nation")
    check(cursor.fetchall() == [], "a pattern that does not match the Catalog setting")


def main():
    connection = connect()
    cursor = connection.cursor()
    setup(cursor)
    test_tables(cursor, "one query")
    test_columns(cursor, "one query")
    test_lists(cursor)
    # One query per catalog: the rows of the catalogs are merged.
    per_catalog = connect(IgnoreBrokenCatalog=1).cursor()
    test_tables(per_catalog, "per catalog")
    test_columns(per_catalog, "per catalog")
    system = connect(UseSystemCatalogForMetadata=1).cursor()
    test_tables(system, "system.jdbc")
    test_columns(system, "system.jdbc")
    test_one_catalog_at_a_time()
    print("catalog order: ok")


if __name__ == "__main__":
    main()
