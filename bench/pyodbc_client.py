"""pyodbc through the driver: pyodbc_client.py CONNSTR SQL [REPEAT] [fetchall|fetchmany]."""
import sys

import pyodbc

connstr, sql = sys.argv[1], sys.argv[2]
repeat = int(sys.argv[3]) if len(sys.argv) > 3 else 1
how = sys.argv[4] if len(sys.argv) > 4 else "fetchall"
rows = 0
with pyodbc.connect(connstr, autocommit=True) as conn:
    for _ in range(repeat):
        cur = conn.cursor()
        cur.execute(sql)
        if how == "fetchall":
            rows += len(cur.fetchall())
        else:
            while batch := cur.fetchmany(1000):
                rows += len(batch)
        cur.close()
print("rows", rows)
