// Access files imported into a server database: the same tables, keys, field types, values
// and views as a file import gives, in one transaction, into an empty database only; and
// --import-access as the operator runs it.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "access/access_conversion.h"
#include "access/access_import.h"
#include "access/pg_import_writer.h"
#include "engine/database.h"
#include "pg_fixture.h"
#include "support/access_fixtures.h"
#include "support/server_process.h"

namespace corvane::test {
namespace {

// A value as a text both engines agree on for the same stored value: a GUID without
// braces or case, a Single to its seven digits, a Yes/No as 0 or 1.
QString Comparable(const FieldInfo& field, const Variant& value) {
  if (value.isNull()) return QStringLiteral("<null>");
  switch (field.type) {
    case FieldType::kBoolean:
      return value.toInteger() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::kSingle:
      return QString::number(static_cast<float>(value.toReal()), 'g', 7);
    case FieldType::kDouble:
      return QString::number(value.toReal(), 'g', 15);
    case FieldType::kCurrency:
      return QString::number(value.toReal(), 'f', 4);
    case FieldType::kBinary:
    case FieldType::kLongBinary:
      return QString::fromLatin1(value.toBlob().toHex());
    case FieldType::kGuid:
      return value.toText().remove(QRegularExpression("[{}-]")).toLower();
    default:
      return value.toText();
  }
}

// Every record of a table, each as one line, sorted: the engines may walk them in another
// order when a table has no key.
QStringList Records(Database& db, const QString& table) {
  auto rs = db.OpenRecordset(table);
  QStringList records;
  if (rs->RecordCount() == 0) return records;
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
    QStringList values;
    for (int i = 0; i < rs->FieldCount(); ++i) values << Comparable(rs->Fields()[i], rs->Value(i));
    records << values.join(QStringLiteral(" | "));
  }
  records.sort();
  return records;
}

// PostgreSQL keeps the first 63 bytes of a longer name, whole characters only.
QString ServerName(const QString& name) {
  QString kept;
  for (const QChar c : name) {
    if ((kept + c).toUtf8().size() > 63) break;
    kept += c;
  }
  return kept;
}

// Byte has no PostgreSQL type of its own and arrives as Integer.
FieldType ServerType(FieldType fileType) {
  return fileType == FieldType::kByte ? FieldType::kInteger : fileType;
}

// What was skipped and why, but for queries whose SQL does not open: some Jet SQL the
// file's engine runs is refused by PostgreSQL, which the report says (checked below).
QStringList SkippedButUnopenedQueries(const AccessImportReport& report) {
  QStringList names;
  for (const auto& s : report.skipped) {
    if (s.kind != "query" || !s.reason.startsWith("its SQL does not open"))
      names << s.kind + ':' + s.name + ':' + s.reason;
  }
  return names;
}

QString SkipReason(const AccessImportReport& report, const QString& query) {
  for (const auto& s : report.skipped) {
    if (s.kind == "query" && s.name == query) return s.reason;
  }
  return QString();
}

// The user tables a database lists, without SQLite's own.
std::vector<TableDef> UserTables(Database& db) {
  std::vector<TableDef> tables = db.TableDefs();
  std::erase_if(tables, [](const TableDef& t) { return t.name.startsWith("sqlite_"); });
  return tables;
}

class PgImportTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (IsSkipped()) return;
    SKIP_WITHOUT_FIXTURES();
  }
  AccessImportResult Import(const QString& fixture) {
    return ConvertAccessFile(Fixture(fixture), Location());
  }
  QStringList Column(const QString& sql) {
    PgConnection connection(Location(), 30000);
    const PgResult result = connection.Exec(sql);
    QStringList values;
    for (int r = 0; r < result.Rows(); ++r)
      values << (result.IsNull(r, 0) ? QStringLiteral("<null>") : result.Text(r, 0));
    return values;
  }
  QStringList Relations() {
    return Column(
        "SELECT relname FROM pg_class WHERE relnamespace = 'public'::regnamespace ORDER BY 1");
  }
  ServedDatabases served_;
};

class PgImportFixtureTest : public PgImportTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(PgImportFixtureTest, TablesFieldsValuesAndViewsAreTheFileImports) {
  const QString source = Fixture(GetParam());
  QTemporaryDir dir;
  const QString file = dir.filePath("out.sqlite");
  const AccessImportResult onFile = ConvertAccessFile(source, file);
  ASSERT_TRUE(onFile.ok) << onFile.error.toStdString();
  const AccessImportResult onServer = Import(GetParam());
  ASSERT_TRUE(onServer.ok) << onServer.error.toStdString();

  ASSERT_EQ(onServer.report.tables.size(), onFile.report.tables.size());
  for (size_t t = 0; t < onFile.report.tables.size(); ++t) {
    EXPECT_EQ(onServer.report.tables[t].name, onFile.report.tables[t].name);
    EXPECT_EQ(onServer.report.tables[t].rows, onFile.report.tables[t].rows);
  }
  EXPECT_EQ(SkippedButUnopenedQueries(onServer.report), SkippedButUnopenedQueries(onFile.report));
  auto fileDb = served_.Open(file);
  auto serverDb = served_.Open(Location());
  const std::vector<TableDef> fileTables = UserTables(*fileDb);
  const std::vector<TableDef> serverTables = UserTables(*serverDb);
  ASSERT_EQ(serverTables.size(), fileTables.size());
  for (size_t t = 0; t < fileTables.size(); ++t) {
    const TableDef& expected = fileTables[t];
    const TableDef& got = serverTables[t];
    SCOPED_TRACE(expected.name.toStdString());
    EXPECT_EQ(got.name, ServerName(expected.name));
    ASSERT_EQ(got.fields.size(), expected.fields.size());
    for (size_t f = 0; f < expected.fields.size(); ++f) {
      const FieldInfo& e = expected.fields[f];
      const FieldInfo& g = got.fields[f];
      SCOPED_TRACE(e.name.toStdString());
      EXPECT_EQ(g.name, ServerName(e.name));
      EXPECT_EQ(g.type, ServerType(e.type));
      if (e.type == FieldType::kText) {
        EXPECT_EQ(g.size, e.size);
      }
      EXPECT_EQ(g.autoNumber(), e.autoNumber());
      EXPECT_EQ(g.required, e.required);
    }
    EXPECT_EQ(Records(*serverDb, got.name), Records(*fileDb, expected.name));
  }
  // Each saved query the file import brought over is a view the clients can open, or is
  // named in the report with PostgreSQL's reason; the report lists exactly the views.
  QStringList serverViews;
  for (const QueryDef& q : serverDb->QueryDefs()) {
    serverViews << q.Name();
    EXPECT_NO_THROW(q.OpenRecordset()) << q.Name().toStdString();
  }
  EXPECT_EQ(serverViews, onServer.report.queries);
  for (const QString& query : onFile.report.queries) {
    if (!serverViews.contains(query)) {
      EXPECT_TRUE(SkipReason(onServer.report, query).startsWith("its SQL does not open"))
          << query.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PgImportFixtureTest,
                         ::testing::Values("testIndexCodesV1997.mdb", "test2V2003.mdb",
                                           "testUnicodeCompV2003.mdb", "queryTestV2003.mdb",
                                           "weirdObjectNames.mdb", "badDb.accdb"),
                         [](const auto& info) {
                           return QFileInfo(info.param).completeBaseName().toStdString();
                         });

// Names, Nulls and texts of any alphabet: the fixtures compared above.
TEST_F(PgImportTest, KeysStayKeysAndAQueryTheFileImportKeepsIsAView) {
  const AccessImportResult result = Import("badDb.accdb");
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_TRUE(result.report.queries.contains("q2"))
      << result.report.queries.join(", ").toStdString();
  // A two-column key stays the key; with an AutoNumber the Access key is a unique index.
  EXPECT_EQ(Column("SELECT a.attname FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey) WITH "
                   "ORDINALITY k(n, pos) JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
                   "a.attnum = k.n WHERE i.indrelid = '\"Tabella2\"'::regclass AND "
                   "i.indisprimary ORDER BY k.pos"),
            QStringList({"a", "b"}));
  EXPECT_EQ(Column("SELECT indisunique FROM pg_index WHERE indexrelid = "
                   "'\"Father_PrimaryKey\"'::regclass"),
            QStringList{"t"});
}

TEST_F(PgImportTest, AnImportCutOffHalfWayLeavesNothingBehind) {
  // The connection dies when the first view is created, after every table is written.
  {
    PgConnection connection(PgSuperuserLocation(), 30000);
    connection.Exec(
        "CREATE FUNCTION public.cut() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
        "PERFORM pg_terminate_backend(pg_backend_pid()); END $$");
    connection.Exec(
        "CREATE EVENT TRIGGER cut ON ddl_command_start WHEN TAG IN ('CREATE VIEW') "
        "EXECUTE FUNCTION public.cut()");
  }
  const AccessImportResult result = Import("badDb.accdb");
  PgExecOn(PgSuperuserLocation(), "DROP EVENT TRIGGER cut; DROP FUNCTION public.cut()");
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.startsWith(Location() + " could not be written"))
      << result.error.toStdString();
  EXPECT_EQ(Relations(), QStringList());
}

// Rows travel many to a statement; one the database refuses is still named exactly, its
// table taken back alone, and the rest of the import goes on.
TEST_F(PgImportTest, ARefusedRowAmongManyIsNamedAndOnlyItsTableIsTakenBack) {
  AccessTableDef def;
  def.name = "T";
  def.columns = {{"id", AccessType::kLong}, {"name", AccessType::kText, 10}};
  def.indexes = {{"PrimaryKey", true, true, {0}, {false}}};
  QStringList indexNames;
  auto write = [&](ImportWriter& writer, const QString& table, int rows, int duplicateAt) {
    AccessTableDef named = def;
    named.name = table;
    const AccessTablePlan tablePlan = PlanTable(named, indexNames, ImportDialect::kPostgres);
    writer.BeginTable();
    EXPECT_EQ(writer.TryExecute(tablePlan.createTable), "");
    QString error;
    auto inserts = writer.PrepareInsert(named, tablePlan, &error);
    bool ok = true;
    for (int i = 1; i <= rows && ok; ++i) {
      std::vector<AccessValue> row(2);
      row[0].SetInteger(i == duplicateAt ? 5 : i);
      row[1].kind = AccessValue::Kind::kText;
      row[1].bytes = QByteArray::number(i);
      ok = inserts->Write(row, &error);
    }
    if (ok) ok = inserts->Finish(&error);
    writer.EndTable(table, ok);
    return error;
  };
  const std::unique_ptr<ImportWriter> writer = OpenPgImportWriter(Location());
  writer->Begin();
  EXPECT_TRUE(write(*writer, "Refused", 450, 321).startsWith("row 321: "));
  EXPECT_EQ(write(*writer, "Kept", 450, 0), "");
  writer->Commit();
  EXPECT_EQ(Column("SELECT relname FROM pg_class WHERE relnamespace = 'public'::regnamespace "
                   "AND relkind = 'r'"),
            QStringList{"Kept"});
  EXPECT_EQ(Value("SELECT count(DISTINCT id) || ' ' || max(name::int) FROM \"Kept\""), "450 450");
}

// queryTestV2003.mdb with its queries' column Table2.col1 made a call of lo_creat, in place.
TEST_F(PgImportTest, ASavedQueryCallingAFunctionThatWritesIsSkippedUnrun) {
  QTemporaryDir dir;
  QFile fixture(Fixture("queryTestV2003.mdb")), hostile(dir.filePath("hostile.mdb"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly) && hostile.open(QIODevice::WriteOnly));
  hostile.write(fixture.readAll().replace("\xff\xfeTable2.col1", "\xff\xfelo_creat(1)"));
  hostile.close();
  const AccessImportResult result = ConvertAccessFile(hostile.fileName(), Location());
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_TRUE(std::any_of(result.report.skipped.begin(), result.report.skipped.end(),
                          [](const auto& s) { return s.reason.contains("lo_creat"); }));
  for (const QueryDef& q : served_.Open(Location())->QueryDefs()) q.OpenRecordset();
  EXPECT_EQ(Value("SELECT count(*) FROM pg_largeobject_metadata"), "0");
  // A text past the translation is tried reading only, and what it did is not kept.
  Exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public; CREATE SEQUENCE public.s");
  const std::unique_ptr<ImportWriter> writer = OpenPgImportWriter(Location());
  writer->Begin();
  QString error;
  EXPECT_FALSE(writer->Opens("SELECT nextval('s') AS n", &error));
  EXPECT_TRUE(error.contains("read-only")) << error.toStdString();
  writer->Opens("SELECT lo_creat(-1) AS o", &error);
  writer->Commit();
  EXPECT_EQ(Value("SELECT count(*) FROM pg_largeobject_metadata"), "0");
}

TEST(PgImportTarget, APasswordInTheConnectionTextIsRefusedBeforeAnythingIsRead) {
  SKIP_WITHOUT_FIXTURES();
  for (const char* target :
       {"postgresql://ann:secret@localhost/shop", "service=shop password=secret"}) {
    const AccessImportResult result =
        ImportAccessDatabase(Fixture("testUnicodeCompV2003.mdb"), target, ServerConversion());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("command line") && result.error.contains(".pgpass"))
        << result.error.toStdString();
  }
}

// Into a database that already holds tables nothing is written.
TEST_F(PgImportTest, TheServerProgramImportsIntoTheDatabaseAndRefusesASecondImport) {
  QTemporaryDir dir;
  const QString copy = dir.filePath("Unicode.mdb");
  ASSERT_TRUE(QFile::copy(Fixture("testUnicodeCompV2003.mdb"), copy));
  const ServerRun run = RunServer({"--import-access", copy, Location()});
  EXPECT_EQ(run.exitCode, 0) << run.err.constData();
  EXPECT_EQ(run.out, "Imported 1 table (8 rows) and 0 queries.\nTable Table: 8 rows\nWritten to " +
                         Location().toUtf8() + "\n");
  EXPECT_EQ(Value("SELECT count(*) FROM \"Table\""), "8");
  const QStringList relations = Relations();
  const ServerRun again = RunServer({"--import-access", copy, Location()});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains("already holds tables or views (Table)")) << again.err.constData();
  EXPECT_EQ(Relations(), relations);
  EXPECT_EQ(Value("SELECT count(*) FROM \"Table\""), "8");
  // The AutoNumber goes on after the imported numbers.
  const qlonglong highest = Value("SELECT max(\"ID\") FROM \"Table\"").toLongLong();
  ASSERT_GT(highest, 0);
  auto db = served_.Open(Location());
  auto rs = db->OpenRecordset("Table");
  rs->AddNew();
  rs->SetValue(rs->FieldIndex("Unicode"), Variant(QStringLiteral("new")));
  rs->Update();
  EXPECT_EQ(Value("SELECT \"ID\" FROM \"Table\" WHERE \"Unicode\" = 'new'").toLongLong(),
            highest + 1);
}

}  // namespace
}  // namespace corvane::test
