// Which published locations are server databases, and which connection texts are refused.
#include "base/database_location.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

TEST(DatabaseLocation, UrisAndServicesAreServerDatabasesWithoutAPasswordEverythingElseAFile) {
  for (const char* server :
       {"postgresql://db.example/shop", "postgres://localhost:5433/shop",
        "POSTGRESQL:///shop?sslmode=require", "service=shop", "  service=shop  "}) {
    EXPECT_TRUE(IsServerDatabaseLocation(QString::fromUtf8(server))) << server;
    EXPECT_TRUE(ServerLocationProblem(QString::fromUtf8(server)).isEmpty()) << server;
  }
  for (const char* file :
       {"/srv/postgresql/shop.db", "postgres.db", "C:\\data\\shop.mdb", "service.db", ""}) {
    EXPECT_FALSE(IsServerDatabaseLocation(QString::fromUtf8(file))) << file;
    EXPECT_TRUE(ServerLocationProblem(QString::fromUtf8(file)).isEmpty()) << file;
  }
  // A password in the connection text is refused and told where it belongs.
  for (const char* text : {"postgresql://ann:secret@db.example/shop", "postgres://ann:@db/shop",
                           "postgresql://db/shop?user=ann&password=secret",
                           "postgresql://db/shop?Password=x", "service=shop password=secret"}) {
    const QString problem = ServerLocationProblem(QString::fromUtf8(text));
    EXPECT_TRUE(problem.contains(QLatin1String(".pgpass"))) << text;
    EXPECT_TRUE(problem.contains(QLatin1String("service file"))) << text;
  }
  // On the command line the refusal says why there too.
  const QString onCommandLine =
      ServerLocationProblem("postgresql://ann:secret@db/shop", LocationUse::kCommandLine);
  EXPECT_TRUE(onCommandLine.contains("command line") && onCommandLine.contains(".pgpass"))
      << onCommandLine.toStdString();
  EXPECT_FALSE(onCommandLine.contains("database.dat"));
  // A user alone, or an "@" in the path, carries no password.
  EXPECT_TRUE(ServerLocationProblem("postgresql://ann@db.example:5432/shop").isEmpty());
  EXPECT_TRUE(ServerLocationProblem("postgresql://db/a:b@c").isEmpty());
  EXPECT_FALSE(ServerLocationProblem("service=").isEmpty());
}

}  // namespace
}  // namespace corvane::test
