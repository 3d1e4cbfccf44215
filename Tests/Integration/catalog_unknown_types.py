"""Types a connector defines and the driver does not know (Trino's color and JsonPath in the memory
catalog): SQLColumns lists them as text of the default varchar length, beside a table of ordinary
columns and through patterns that read their rows; SELECT * returns their values as the server's
text; SQLColumns and SQLDescribeCol give a bounded varchar the same size."""

import pyodbc

from odbc_test import check, connect

SCHEMA = "unknown_types_it"
SQL_VARCHAR, SQL_WVARCHAR, SQL_INTEGER = 12, -9, 4


def setup(cursor):
    cursor.execute(f"CREATE SCHEMA IF NOT EXISTS memory.{SCHEMA}")
    for table in ("with_color", "with_jsonpath", "plain"):
        cursor.execute(f"DROP TABLE IF EXISTS memory.{SCHEMA}.{table}")
    cursor.execute(f"CREATE TABLE memory.{SCHEMA}.with_color (c color, n integer)")
    cursor.execute(f"INSERT INTO memory.{SCHEMA}.with_color VALUES (rgb(255, 0, 0), 1), (NULL, 2)")
    # Trino 483 cannot write a non-NULL JsonPath value into a result page (the page breaks off), so
    # the column holds NULL: its type still reaches the column listing and the result's columns.
    cursor.execute(f"CREATE TABLE memory.{SCHEMA}.with_jsonpath (p JsonPath, n integer)")
    cursor.execute(f"INSERT INTO memory.{SCHEMA}.with_jsonpath VALUES (NULL, 1)")
    cursor.execute(f"CREATE TABLE memory.{SCHEMA}.plain (a integer, b varchar(5000))")


def columns(cursor, table):
    """(table, column, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, CHAR_OCTET_LENGTH, USER_DATA_TYPE) rows."""
    cursor.columns(catalog="memory", schema=SCHEMA, table=table)
    return [(r[2], r[3], r[4], r[5], r[6], r[15], r[18]) for r in cursor.fetchall()]


def test_listing(cursor, wide):
    text = SQL_WVARCHAR if wide else SQL_VARCHAR
    expected = [
        ("plain", "a", SQL_INTEGER, "integer", 10, None, 0),
        ("plain", "b", text, "varchar(5000)", 5000, 5000, 0),
        ("with_color", "c", text, "color", 2048, 2048, 0),
        ("with_color", "n", SQL_INTEGER, "integer", 10, None, 0),
        ("with_jsonpath", "p", text, "JsonPath", 2048, 2048, 0),
        ("with_jsonpath", "n", SQL_INTEGER, "integer", 10, None, 0),
    ]
    rows = columns(cursor, "%")
    check(rows == expected, f"columns of the schema (wide={wide}): {rows}")
    # A pattern that reads the other tables' rows, and a plain name.
    for table in ("pl%", "plain"):
        rows = columns(cursor, table)
        check(rows == expected[:2], f"columns of {table!r}: {rows}")


def test_select(cursor):
    cursor.execute(f"SELECT * FROM memory.{SCHEMA}.with_color ORDER BY n")
    check([tuple(r) for r in cursor.fetchall()] == [("#ff0000", 1), (None, 2)], "color values")
    name, kind, _, size = cursor.description[0][:4]
    check((name, kind, size) == ("c", str, 2048), f"color column: {cursor.description[0]}")

    # A statement with a parameter is prepared on the server: its columns come from DESCRIBE OUTPUT.
    cursor.execute(f"SELECT c FROM memory.{SCHEMA}.with_color WHERE n = ?", 1)
    check([tuple(r) for r in cursor.fetchall()] == [("#ff0000",)], "color value of a prepared statement")
    check(cursor.description[0][3] == 2048, f"prepared color column: {cursor.description[0]}")

    cursor.execute(f"SELECT * FROM memory.{SCHEMA}.with_jsonpath")
    check([tuple(r) for r in cursor.fetchall()] == [(None, 1)], "JsonPath values")
    check(cursor.description[0][1] is str, f"JsonPath column: {cursor.description[0]}")

    # The same size as SQLColumns reports for the bounded varchar.
    cursor.execute(f"SELECT b FROM memory.{SCHEMA}.plain")
    check(cursor.description[0][3] == 5000, f"varchar(5000) column size: {cursor.description[0]}")
    cursor.fetchall()
    cursor.execute("SELECT rgb(1, 2, 3), CAST('x' AS varchar(5000))")
    check([tuple(r) for r in cursor.fetchall()] == [("#010203", "x")], "color of an expression")
    check([d[3] for d in cursor.description] == [2048, 5000], f"sizes: {cursor.description}")


def main():
    connection = connect()
    cursor = connection.cursor()
    setup(cursor)
    test_listing(cursor, True)
    test_select(cursor)
    test_listing(connect(UseUnicodeSqlCharacterTypes=0).cursor(), False)
    print("catalog unknown types: ok")


if __name__ == "__main__":
    main()
