<?php
// PHP's odbc functions and PDO_ODBC bind each parameter with the type and size SQLDescribeParam
// gives: text of any length goes through a marker of an INSERT's values (which the server leaves
// unknown) and through one of type varchar, and reads back whole.
const LENGTH = 70001;

$failures = 0;
function check($condition, $what)
{
    global $failures;
    if (!$condition) {
        $failures++;
        fwrite(STDERR, "FAIL: $what\n");
    }
}

function odbc_failure($connection, $what)
{
    check(false, "$what: " . odbc_errormsg($connection));
}

$dsn = "DSN=" . (getenv("CORVO_TEST_DSN") ?: "NimbuswayTrino") . ";UID=php_long_text";
// Letters only: odbc_execute reads a value that starts and ends with a quote as a file name.
$text = "";
for ($i = 0; $i < LENGTH; $i++) {
    $text .= chr(ord('a') + $i % 26);
}
// A table of this process's own, beside other runs of the test.
$table = "memory.default.php_long_text_" . getmypid();

// PHP's odbc functions.
$connection = odbc_connect($dsn, "", "");
if (!$connection) {
    fwrite(STDERR, "FAIL: cannot connect: " . odbc_errormsg() . "\n");
    exit(1);
}
@odbc_exec($connection, "DROP TABLE IF EXISTS $table");
if (!odbc_exec($connection, "CREATE TABLE $table (v varchar)")) {
    odbc_failure($connection, "CREATE TABLE");
}
$insert = odbc_prepare($connection, "INSERT INTO $table VALUES (?)");
if (!$insert || !@odbc_execute($insert, [$text])) {
    odbc_failure($connection, "odbc: the INSERT of " . LENGTH . " characters");
}
odbc_close($connection);
// PHP's odbc functions read a column into a buffer of the size its description gives and then take
// as many bytes as the value has, past that buffer: a long varchar reads whole only with
// MaxDefaultVarCharLength at least its length (the README says so).
$connection = odbc_connect("$dsn;MaxDefaultVarCharLength=" . LENGTH, "", "");
$select = odbc_prepare($connection, "SELECT v FROM $table WHERE v = ?");
if (!$select || !@odbc_execute($select, [$text])) {
    odbc_failure($connection, "odbc: the SELECT by " . LENGTH . " characters");
} else {
    $row = odbc_fetch_array($select);
    check($row !== false && $row["v"] === $text,
        "odbc: the text read back is not the " . LENGTH . " characters stored");
}
odbc_exec($connection, "DROP TABLE IF EXISTS $table");
odbc_exec($connection, "CREATE TABLE $table (v varchar)");
odbc_close($connection);

// PDO_ODBC (unixODBC's cursor library, its default, crashes on markers: see the README).
try {
    $pdo = new PDO("odbc:$dsn", "", "", [
        PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
        PDO::ODBC_ATTR_USE_CURSOR_LIBRARY => PDO::ODBC_SQL_USE_DRIVER,
    ]);
    $insert = $pdo->prepare("INSERT INTO $table VALUES (?)");
    $insert->execute([$text]);
    $select = $pdo->prepare("SELECT v FROM $table WHERE v = ?");
    $select->execute([$text]);
    $read = $select->fetchColumn();
    check($read === $text, "PDO: the text read back is not the " . LENGTH . " characters stored");
    $pdo->exec("DROP TABLE IF EXISTS $table");
} catch (PDOException $e) {
    check(false, "PDO: " . $e->getMessage());
}

if ($failures) {
    fwrite(STDERR, "$failures failures\n");
    exit(1);
}
echo "php long text: all checks passed\n";
