"""SQLColumns and SQLTables with escaped names in a schema of a few hundred tables: the query the
driver sends (read back from system.runtime.queries) restricts the schema and the table, and a
named catalog costs no "SHOW CATALOGS"; a catalog the server lacks, or names in another case,
give no rows. The time this takes is measured by the benchmark (bench/, workload "columns")."""

from concurrent.futures import ThreadPoolExecutor

from odbc_test import check, connect

SCHEMA = "hcat_x"
TABLES = 300


def setup(connection):
    cursor = connection.cursor()
    cursor.execute(f"CREATE SCHEMA IF NOT EXISTS memory.{SCHEMA}")
    names = ["my_table", "myxtable"] + [f"t_{i:03d}" for i in range(TABLES - 2)]

    def create(chunk):
        worker = connect().cursor()
        for name in chunk:
            worker.execute(f"CREATE TABLE IF NOT EXISTS memory.{SCHEMA}.{name} (a integer, b varchar)")

    # The memory catalog creates one table per round trip: a few connections at once.
    with ThreadPoolExecutor(6) as pool:
        list(pool.map(create, [names[i::6] for i in range(6)]))
    cursor.execute(f"SELECT count(*) FROM memory.information_schema.tables WHERE table_schema = '{SCHEMA}'")
    check(cursor.fetchone()[0] == TABLES, "the schema's tables")


# The user of the connection under test: other tests share the server.
USER = "catalog_narrowing"


def queries_like(cursor, text):
    """The texts of the queries USER ran that contain the text, in the order they came."""
    literal = text.replace("'", "''")
    cursor.execute(
        f"SELECT query FROM system.runtime.queries WHERE \"user\" = '{USER}' AND strpos(query, '{literal}') > 0 "
        "ORDER BY created"
    )
    return [row[0] for row in cursor.fetchall()]


class Sent:
    """The queries USER sends from now on that contain a text."""

    def __init__(self, probe, text):
        self.probe, self.text = probe, text
        self.before = len(queries_like(probe, text))

    def queries(self):
        return queries_like(self.probe, self.text)[self.before:]


def test_escaped_names():
    cursor = connect(UID=USER).cursor()
    probe = connect().cursor()
    shows = Sent(probe, "SHOW CATALOGS")

    columns = Sent(probe, '"information_schema"."columns"')
    cursor.columns(catalog="memory", schema="hcat\\_x", table="my\\_table")
    rows = [(r[1], r[2], r[3]) for r in cursor.fetchall()]
    check(rows == [(SCHEMA, "my_table", "a"), (SCHEMA, "my_table", "b")], f"columns of my_table: {rows}")
    sent = columns.queries()
    check(len(sent) == 1, f"one columns query: {sent}")
    for condition in ("TABLE_SCHEMA='hcat_x'", "TABLE_NAME='my_table'", "table_catalog='memory'"):
        check(condition in sent[0], f"the columns query restricts {condition}: {sent[0]}")

    tables = Sent(probe, '"information_schema"."tables"')
    cursor.tables(catalog="memory", schema="hcat\\_x", table="my\\_table")
    rows = [(r[0], r[1], r[2], r[3]) for r in cursor.fetchall()]
    check(rows == [("memory", SCHEMA, "my_table", "TABLE")], f"tables: {rows}")
    sent = tables.queries()
    check(len(sent) == 1 and "TABLE_NAME='my_table'" in sent[0], f"the tables query: {sent}")
    check(shows.queries() == [], "a named catalog needs no SHOW CATALOGS")

    # An unescaped "_" is a wildcard: the server narrows with LIKE, the rows stay exact.
    patterns = Sent(probe, "COLUMN_NAME='a'")
    cursor.columns(catalog="memory", schema=SCHEMA, table="my_table", column="a")
    rows = sorted(r[2] for r in cursor.fetchall())
    check(rows == ["my_table", "myxtable"], f"my_table as a pattern: {rows}")
    sent = patterns.queries()
    check(len(sent) == 1 and "TABLE_NAME LIKE 'my_table'" in sent[0], f"the pattern narrows the query: {sent}")


def test_missing_and_cased_catalogs(connection):
    cursor = connection.cursor()
    for catalog in ("nocatalog", "MEMORY", "no\\_catalog"):
        cursor.columns(catalog=catalog, schema=SCHEMA, table="my\\_table")
        check(cursor.fetchall() == [], f"columns of catalog {catalog!r}")
        cursor.tables(catalog=catalog, schema=SCHEMA, table="%")
        check(cursor.fetchall() == [], f"tables of catalog {catalog!r}")
    # One catalog at a time: the same.
    cursor = connect(AllowMetadataFromMultipleCatalogs=0).cursor()
    cursor.columns(catalog="nocatalog", schema=SCHEMA, table="my\\_table")
    check(cursor.fetchall() == [], "columns of a missing catalog, one catalog at a time")


def main():
    connection = connect()
    setup(connection)
    test_escaped_names()
    test_missing_and_cased_catalogs(connection)
    print("catalog narrowing: ok")


if __name__ == "__main__":
    main()
