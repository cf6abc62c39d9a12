// "ODBC" on the Database tab: the "Server Database" dialog, its test connection, and what
// OK adds to the list.
#include "gui/config/server_database_dialog.h"

#include <QLabel>
#include <QTimer>

#include "client/event_wait.h"
#include "setup_fixture.h"

namespace corvane::test {
namespace {

class ServerDatabaseDialogTest : public SetupFixture {
 protected:
  void SetUp() override {
    Configure([](ServerSettings&) {}, PublishedList{{"a.db", "/data/a.db"}});
  }
};

void SetText(QWidget* dialog, const char* field, const QString& text) {
  dialog->findChild<QLineEdit*>(QString::fromLatin1(field))->setText(text);
}

TEST_F(ServerDatabaseDialogTest, TestSaysWhyCancelAddsNothingAndOkRefusesAPasswordThenAdds) {
  OpenDialog().show();
  QString verdict;
  QTimer::singleShot(0, [&verdict] {
    auto* dialog = qobject_cast<ServerDatabaseDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Nothing listens on port 1: the connection is refused at once.
    SetText(dialog, "txtConnection", "postgresql://127.0.0.1:1/orders");
    dialog->findChild<QPushButton*>("cmdTest")->click();
    EXPECT_TRUE(WaitUntil(
        [dialog] { return dialog->Verdict().contains(QLatin1String("could not be reached")); },
        20000));
    verdict = dialog->Verdict();
    dialog->reject();
  });
  Click("cmdODBC");
  EXPECT_TRUE(verdict.contains("could not be reached")) << verdict.toStdString();
  EXPECT_EQ(Databases()->topLevelItemCount(), 1);

  QString refusal;
  QTimer::singleShot(0, [&refusal] {
    auto* dialog = qobject_cast<ServerDatabaseDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    SetText(dialog, "txtServerName", "Orders");
    SetText(dialog, "txtConnection", "postgresql://ann:secret@db.example/orders");
    dialog->accept();  // refused: the dialog stays
    refusal = dialog->Verdict();
    SetText(dialog, "txtConnection", "  postgresql://ann@db.example/orders ");
    dialog->accept();
  });
  Click("cmdODBC");
  EXPECT_TRUE(refusal.contains(".pgpass")) << refusal.toStdString();
  ASSERT_EQ(Databases()->topLevelItemCount(), 2);
  EXPECT_EQ(Databases()->topLevelItem(1)->text(0), "Orders");
  EXPECT_EQ(Databases()->topLevelItem(1)->text(1), "postgresql://ann@db.example/orders");
}

}  // namespace
}  // namespace corvane::test
