"""Catalog functions through unixODBC and pyodbc against the test server: SQLTables and its
special forms, patterns and escapes, SQLColumns with the type mapping, SQLGetTypeInfo, the
functions Trino has nothing for, quotes in names and arguments."""

import sys

import pyodbc

from odbc_test import check, connect

SCHEMA = "catalog_it"


def rows_of(cursor):
    return [tuple(row) for row in cursor.fetchall()]


def column_names(cursor):
    return [column[0] for column in cursor.description]


def setup(connection):
    cursor = connection.cursor()
    cursor.execute(f"CREATE SCHEMA IF NOT EXISTS memory.{SCHEMA}")
    for statement in (
        f"DROP VIEW IF EXISTS memory.{SCHEMA}.a_view",
        f'DROP TABLE IF EXISTS memory.{SCHEMA}."it\'s"',
        f"DROP TABLE IF EXISTS memory.{SCHEMA}.all_types",
        f"DROP TABLE IF EXISTS memory.{SCHEMA}.my_table",
        f"DROP TABLE IF EXISTS memory.{SCHEMA}.myxtable",
    ):
        cursor.execute(statement)
    cursor.execute(
        f"CREATE TABLE memory.{SCHEMA}.all_types ("
        "c_boolean boolean, c_tinyint tinyint, c_smallint smallint, c_integer integer, c_bigint bigint, "
        "c_real real, c_double double, c_decimal decimal(12,4), c_varchar varchar, c_varchar25 varchar(25), "
        "c_char char(3), c_varbinary varbinary, c_date date, c_time time, c_time6 time(6), "
        "c_timestamp timestamp, c_timestamp6 timestamp(6), c_timestamp9 timestamp(9), "
        "c_timestamptz timestamp(3) with time zone, c_json json, c_array array(integer), "
        "c_map map(varchar, integer), c_row row(a integer), c_uuid uuid, c_ipaddress ipaddress)"
    )
    cursor.execute(f"CREATE VIEW memory.{SCHEMA}.a_view AS SELECT 1 AS x")
    cursor.execute(f'CREATE TABLE memory.{SCHEMA}."it\'s" (a integer)')
    cursor.execute(f"CREATE TABLE memory.{SCHEMA}.my_table (a integer)")
    cursor.execute(f"CREATE TABLE memory.{SCHEMA}.myxtable (a integer)")


def test_special_forms(cursor):
    cursor.tables(catalog="%", schema="", table="")
    catalogs = [row[0] for row in cursor.fetchall()]
    for name in ("memory", "system", "tpch"):
        check(name in catalogs, f"catalog list {catalogs} lacks {name}")
    check(column_names(cursor)[:5] == ["table_cat", "table_schem", "table_name", "table_type", "remarks"]
          or column_names(cursor)[:5] == ["TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"],
          f"SQLTables columns: {column_names(cursor)}")

    cursor.tables(catalog="", schema="%", table="")
    schemas = [row[1] for row in cursor.fetchall()]
    check("tiny" in schemas and "sf1" in schemas, f"schema list of tpch: {schemas}")
    check(SCHEMA not in schemas, "the schema list covers the connection's catalog only")

    cursor.tables(catalog="", schema="", table="", tableType="%")
    types = [row[3] for row in cursor.fetchall()]
    check(types == ["SYSTEM TABLE", "TABLE", "VIEW"], f"table types: {types}")


def test_tables(cursor):
    cursor.tables(catalog="tpch", schema="tiny", table="%")
    rows = rows_of(cursor)
    check(len(rows) == 8, f"tpch.tiny has 8 tables: {rows}")
    check(all(row[3] == "TABLE" for row in rows), f"tpch.tiny tables are TABLEs: {rows}")
    check(sorted(row[2] for row in rows)[0] == "customer", f"names: {rows}")

    cursor.tables(catalog="memory", schema=SCHEMA, table="a_view")
    rows = rows_of(cursor)
    check([row[3] for row in rows] == ["VIEW"], f"a view is a VIEW: {rows}")

    cursor.tables(catalog="memory", schema=SCHEMA, table="%", tableType="VIEW")
    check([row[2] for row in rows_of(cursor)] == ["a_view"], "the VIEW type picks the view only")

    cursor.tables(catalog="tpch", schema="information_schema", table="tables")
    check([row[3] for row in rows_of(cursor)] == ["SYSTEM TABLE"], "information_schema holds system tables")


def test_null_catalog(cursor):
    # A NULL catalog stands for the connection's catalog (tpch), not for every catalog.
    cases = [
        # schema, table, expected (catalog, table) rows
        ("tiny", "nation", [("tpch", "nation")]),
        (SCHEMA, "my_table", []),
    ]
    for schema, table, expected in cases:
        cursor.tables(catalog=None, schema=schema, table=table)
        rows = [(row[0], row[2]) for row in rows_of(cursor)]
        check(rows == expected, f"null catalog, {schema}.{table}: {rows}, expected {expected}")
    cursor.columns(catalog=None, schema=SCHEMA, table="my_table")
    check(rows_of(cursor) == [], "SQLColumns with a null catalog keeps to the connection's catalog")
    cursor.columns(catalog=None, schema="tiny", table="nation", column="name")
    check([row[0] for row in rows_of(cursor)] == ["tpch"], "SQLColumns with a null catalog finds tpch's column")


def test_patterns(cursor):
    cases = [
        # pattern, expected table names in the test schema
        ("my%", ["my_table", "myxtable"]),
        ("my_table", ["my_table", "myxtable"]),
        ("my\\_table", ["my_table"]),
        ("a\\_view", ["a_view"]),
        ("a_v%", ["a_view"]),
        ("MY_TABLE", []),
        ("it's", ["it's"]),
        ("it'%", ["it's"]),
    ]
    for pattern, expected in cases:
        cursor.tables(catalog="memory", schema=SCHEMA, table=pattern)
        names = sorted(row[2] for row in rows_of(cursor))
        check(names == expected, f"table pattern {pattern!r}: {names}, expected {expected}")

    for pattern in ("my\\", "my\\x"):
        try:
            cursor.tables(catalog="memory", schema=SCHEMA, table=pattern)
            cursor.fetchall()
            check(False, f"pattern {pattern!r} must fail")
        except pyodbc.Error as error:
            check("22025" in str(error), f"pattern {pattern!r}: {error}")

    # Quotes in arguments neither break the call nor change the query.
    for catalog in ("it's", "x' OR '1'='1", 'a"b'):
        cursor.tables(catalog=catalog, schema="%", table="%")
        check(rows_of(cursor) == [], f"catalog {catalog!r} names no catalog")
        cursor.columns(catalog=catalog, schema="%", table="%")
        check(rows_of(cursor) == [], f"columns of catalog {catalog!r}")
    cursor.tables(catalog="memory", schema="x' OR '1'='1", table="%")
    check(rows_of(cursor) == [], "a quote in a schema argument")


def test_columns(cursor):
    cursor.columns(catalog="tpch", schema="tiny", table="nation")
    names = column_names(cursor)
    check(len(names) == 19 and names[-1].upper() == "USER_DATA_TYPE", f"SQLColumns columns: {names}")
    rows = rows_of(cursor)
    check([row[3] for row in rows] == ["nationkey", "name", "regionkey", "comment"], f"nation columns: {rows}")
    types = [(row[3], row[4], row[6], row[16], row[17]) for row in rows]
    check(types[0] == ("nationkey", -5, 19, 1, "NO") and rows[0][10] == 0, f"nationkey: {types[0]}")
    check(types[1][1] == -9 and types[1][2] == 25, f"name: {types[1]}")

    cursor.columns(catalog="tpch", schema="tiny", table="nation", column="name")
    check([row[3] for row in rows_of(cursor)] == ["name"], "a column name argument")

    # DATA_TYPE, COLUMN_SIZE, DECIMAL_DIGITS of every Trino type.
    expected = {
        "c_boolean": (-7, 1, None),
        "c_tinyint": (-6, 3, 0),
        "c_smallint": (5, 5, 0),
        "c_integer": (4, 10, 0),
        "c_bigint": (-5, 19, 0),
        "c_real": (7, 7, None),
        "c_double": (8, 53, None),
        "c_decimal": (3, 12, 4),
        "c_varchar": (-9, 2048, None),
        "c_varchar25": (-9, 25, None),
        "c_char": (-8, 3, None),
        "c_varbinary": (-3, 2048, None),
        "c_date": (91, 10, None),
        "c_time": (92, 12, 3),
        "c_time6": (92, 15, 6),
        "c_timestamp": (93, 23, 3),
        "c_timestamp6": (93, 26, 6),
        "c_timestamp9": (93, 29, 9),
        "c_timestamptz": (-9, None, None),
        "c_json": (-9, None, None),
        "c_array": (-9, 2048, None),
        "c_map": (-9, 2048, None),
        "c_row": (-9, 2048, None),
        "c_uuid": (-9, None, None),
        "c_ipaddress": (-9, None, None),
    }
    cursor.columns(catalog="memory", schema=SCHEMA, table="all_types")
    rows = rows_of(cursor)
    check(len(rows) == len(expected), f"all_types has {len(expected)} columns: {len(rows)}")
    for row in rows:
        data_type, size, digits = expected[row[3]]
        check(row[4] == data_type, f"{row[3]} DATA_TYPE {row[4]}, expected {data_type}")
        if size is not None:
            check(row[6] == size, f"{row[3]} COLUMN_SIZE {row[6]}, expected {size}")
        check(row[8] == digits, f"{row[3]} DECIMAL_DIGITS {row[8]}, expected {digits}")

    cursor.columns(catalog="memory", schema=SCHEMA, table="it's")
    check([row[3] for row in rows_of(cursor)] == ["a"], "columns of it's")


def test_type_info(cursor):
    cursor.getTypeInfo(0)  # SQL_ALL_TYPES
    names = column_names(cursor)
    check(len(names) == 20, f"SQLGetTypeInfo has 20 columns: {names}")
    rows = rows_of(cursor)
    by_name = {row[0]: row for row in rows}
    for name in ("boolean", "bigint", "integer", "varchar", "varbinary", "date", "time", "timestamp"):
        check(name in by_name, f"type info lacks {name}")
    check(by_name["timestamp"][2] == 29 and by_name["timestamp"][14] == 9, f"timestamp: {by_name['timestamp']}")
    check(by_name["time"][2] == 18 and by_name["time"][14] == 9, f"time: {by_name['time']}")
    check(by_name["varbinary"][3] == "X'", f"binary literal prefix: {by_name['varbinary'][3]}")

    cursor.getTypeInfo(pyodbc.SQL_INTEGER)
    check([row[0] for row in rows_of(cursor)] == ["integer"], "SQL_INTEGER gives only integer")
    cursor.getTypeInfo(pyodbc.SQL_TYPE_TIMESTAMP)
    check([row[0] for row in rows_of(cursor)] == ["timestamp"], "SQL_TYPE_TIMESTAMP gives only timestamp")


def test_empty_functions(cursor):
    cases = [
        (lambda: cursor.primaryKeys("nation", catalog="tpch", schema="tiny"), 6, "PK_NAME"),
        (lambda: cursor.foreignKeys(table="nation", catalog="tpch", schema="tiny"), 14, "DEFERRABILITY"),
        (lambda: cursor.statistics("nation", catalog="tpch", schema="tiny"), 13, "FILTER_CONDITION"),
        (lambda: cursor.procedures(), 8, "PROCEDURE_TYPE"),
        (lambda: cursor.procedureColumns(), 21, "USER_DATA_TYPE"),
        (lambda: cursor.rowIdColumns("nation", catalog="tpch", schema="tiny"), 8, "PSEUDO_COLUMN"),
    ]
    for call, count, last in cases:
        call()
        names = column_names(cursor)
        check(len(names) == count and names[-1].upper() == last, f"columns {names}")
        check(rows_of(cursor) == [], f"no rows for {names}")


def test_settings():
    """The other query forms give the same answers: per-catalog queries, the server's system.jdbc
    tables, = in place of LIKE, and one catalog at a time."""
    for extra in (
        {"IgnoreBrokenCatalog": 1},
        {"UseSystemCatalogForMetadata": 1},
        {"UseEqualInMetadataFilters": 1},
        {"AllowMetadataFromMultipleCatalogs": 0},
    ):
        cursor = connect(**extra).cursor()
        cursor.tables(catalog="tpch", schema="tiny", table="%")
        check(len(rows_of(cursor)) == 8, f"{extra}: tpch.tiny tables")
        cursor.tables(catalog="tpch", schema="tiny", table="na%")
        check([row[2] for row in rows_of(cursor)] == ["nation"], f"{extra}: a table pattern")
        cursor.columns(catalog="tpch", schema="tiny", table="nation")
        rows = rows_of(cursor)
        check([row[3] for row in rows] == ["nationkey", "name", "regionkey", "comment"], f"{extra}: columns")
        check([row[4] for row in rows] == [-5, -9, -5, -9], f"{extra}: column types")
        cursor.tables(catalog="tpch", schema="it's", table="%")
        check(rows_of(cursor) == [], f"{extra}: a quote in the schema")


def main():
    connection = connect()
    setup(connection)
    cursor = connection.cursor()
    test_special_forms(cursor)
    test_tables(cursor)
    test_null_catalog(cursor)
    test_patterns(cursor)
    test_columns(cursor)
    test_type_info(cursor)
    test_empty_functions(cursor)
    test_settings()
    print("catalog functions: ok")


if __name__ == "__main__":
    main()
