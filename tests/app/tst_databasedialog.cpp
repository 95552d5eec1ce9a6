// The Database dialog: what it accepts and what it says about a bad entry, switching the
// open window to another database from the Utilities page (and refusing one that cannot
// be used, keeping the one in use), the offer after a failed start, and passwords, which
// are asked for when the server wants one and never written anywhere.
#include "support/TestEnv.h"
#include "app/MainWindow.h"
#include "core/DatabaseChoice.h"
#include "core/Paths.h"
#include "maintenance/DatabaseDialog.h"
#include "maintenance/UtilitiesController.h"
#include "setup/Installer.h"
#include "store/Database.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

const QString Sensor = QStringLiteral("250475001");
const QString OtherSensor = QStringLiteral("250475777");
const QString SettingsKey = QStringLiteral("Database/Target");

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestDatabaseDialog : public QObject {
    Q_OBJECT
    TestHome home;
    QString otherFile;

    static QString remembered() { return QSettings().value(SettingsKey).toString(); }
    static QString shownSensor(MainWindow& w) { return w.findChild<QComboBox*>("cboSensors")->currentText(); }

    // The window on the Utilities tab; Ctrl+D pressed in a filter box opens the dialog.
    static void openDialogByKey(MainWindow& w)
    {
        w.tabWidget->setCurrentIndex(MainWindow::TabUtilities);
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* box = w.findChild<QLineEdit*>("txtFilterLevel");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_D, Qt::ControlModifier);
    }

    static QString serverUri(const QString& user, const QString& password = QString())
    {
        const QString db = TestServer::adminValue("SELECT current_database()").toString();
        const QString port = TestServer::adminValue("SELECT current_setting('port')").toString();
        const QString host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
        return "postgresql://" + user + (password.isEmpty() ? QString() : ':' + password) + '@' +
               (host.startsWith('/') ? QStringLiteral("localhost") : host) + ':' + port + '/' + db;
    }

private slots:
    void initTestCase()
    {
        TARNWELL_SERVER_OR_SKIP();
        QCoreApplication::setOrganizationName("Orrisford");
        QCoreApplication::setApplicationName("Tarnwell");
        MainWindow::setStructureCheckEnabled(false);
    }

    void init()
    {
        QSettings().remove(SettingsKey);
        DatabaseChoice::setForThisRun(TestServer::wanted() ? TestServer::uri() : QString());
        TestData::installFresh();
        {
            auto db = TestData::openDatabase();
            TestData::addSensor(*db, {Sensor});
        }
        // Another Tarnwell database file, with a sensor of its own.
        otherFile = QDir(home.path()).filePath("elsewhere/Other.mdb");
        QDir().mkpath(QFileInfo(otherFile).absolutePath());
        QFile::remove(otherFile);
        QVERIFY(Installer::createDatabase(otherFile));
        Database other("other-file");
        QVERIFY(other.open(otherFile));
        TestData::addSensor(other, {OtherSensor});
    }

    void cleanup() { DatabaseDialog::setFileChooser({}); }

    // What may be typed, and what is said about an entry that cannot be used.
    void entriesAreCheckedBeforeAnythingOpens_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("problem");  // a part of the text said
        QTest::newRow("empty: own file") << ""
                                         << ""
                                         << ""
                                         << "";
        QTest::newRow("server") << " postgresql://ann@db.mine:5432/tarnwell "
                                << "postgresql://ann@db.mine:5432/tarnwell"
                                << ""
                                << "";
        QTest::newRow("server, options") << "postgresql://ann@db.mine/tarnwell?sslmode=require"
                                         << "postgresql://ann@db.mine/tarnwell?sslmode=require"
                                         << ""
                                         << "";
        QTest::newRow("password taken out") << "postgresql://ann:s3cr%40t@db.mine:5432/tarnwell"
                                            << "postgresql://ann@db.mine:5432/tarnwell"
                                            << "s3cr@t"
                                            << "";
        QTest::newRow("bad port") << "postgresql://ann@db.mine:99999/tarnwell"
                                  << ""
                                  << ""
                                  << "not a valid server address";
        QTest::newRow("two names") << "postgresql://ann@db.mine/tarnwell/old"
                                   << ""
                                   << ""
                                   << "one database name";
        QTest::newRow("options not pairs") << "postgresql://ann@db.mine/tarnwell?a;b=c"
                                           << ""
                                           << ""
                                           << "name=value";
        QTest::newRow("another kind") << "mysql://ann@db.mine/tarnwell"
                                      << ""
                                      << ""
                                      << "not mysql://";
        QTest::newRow("relative path") << "Tarnwell.mdb"
                                       << ""
                                       << ""
                                       << "whole path";
        QTest::newRow("folder") << "<home>"
                                << ""
                                << ""
                                << "is a folder";
        QTest::newRow("missing file") << "<home>/none.mdb"
                                      << ""
                                      << ""
                                      << "There is no file";
        QTest::newRow("a file") << "<home>/elsewhere/Other.mdb"
                                << "<home>/elsewhere/Other.mdb"
                                << ""
                                << "";
    }
    void entriesAreCheckedBeforeAnythingOpens()
    {
        QFETCH(QString, typed);
        QFETCH(QString, target);
        QFETCH(QString, password);
        QFETCH(QString, problem);
        typed.replace("<home>", home.path());
        target.replace("<home>", home.path());
        const DatabaseChoice::Checked c = DatabaseChoice::check(typed);
        QCOMPARE(c.target, target);
        QCOMPARE(c.password, password);
        if (problem.isEmpty()) QVERIFY2(c.problem.isEmpty(), qPrintable(c.problem));
        else QVERIFY2(c.problem.contains(problem), qPrintable(c.problem));
    }

    // From the Utilities page (by its key), another file is opened in place of the database
    // in use at once, remembered, and named in the title; the account's own file brings the
    // window back.
    void switchesToAnotherFileAndBack()
    {
        ScriptedMessages m;
        MainWindow w;
        w.show();
        QCOMPARE(shownSensor(w), Sensor);
        const QString firstTitle = w.windowTitle();
        m.script.shown.clear();
        DatabaseDialog::setFileChooser([this](QWidget*, const QString&) { return otherFile; });
        m.script.choices = {0};
        openDialogByKey(w);
        QVERIFY(w.shared().db.isOpen());
        QCOMPARE(w.shared().databasePath, otherFile);
        QCOMPARE(shownSensor(w), OtherSensor);
        QCOMPARE(w.windowTitle(), "Tarnwell HALYX - " + otherFile);
        QCOMPARE(remembered(), otherFile);
        QCOMPARE(m.script.shown.size(), size_t(2));
        QCOMPARE(m.script.shown[0].title, QString("Database"));
        QVERIFY(m.script.shown[0].text.startsWith("The database in use:\r\n"));
        QCOMPARE(m.script.shown[0].choices.size(), 4);
        QVERIFY(m.script.shown[1].text.startsWith("Tarnwell now uses\r\n" + otherFile));
        QCOMPARE(DatabaseChoice::current(), otherFile);

        // Saved in the other file, not in the first database.
        w.shared().rsSensors->setValue("Notes", "seen elsewhere");
        w.shared().rsSensors->update();
        {
            Database other("other-check");
            QVERIFY(other.open(otherFile));
            QCOMPARE(other.scalar("SELECT Notes FROM Sensors WHERE InstrumentID = ?", {OtherSensor}).toString(),
                     QString("seen elsewhere"));
        }

        // Back to the account's own file.
        m.script.shown.clear();
        m.script.choices = {2};
        w.utilities()->onDatabaseClicked();
        QCOMPARE(w.shared().databasePath, Paths::databasePath());
        QCOMPARE(w.windowTitle(), QString("Tarnwell HALYX"));
        QVERIFY(remembered().isEmpty());
        if (!TestServer::wanted()) {
            QCOMPARE(w.windowTitle(), firstTitle);
            QCOMPARE(shownSensor(w), Sensor);
        }
    }

    // A choice that cannot be used is said as such and the database in use stays open,
    // untouched and remembered as before: a file that is no database, a database without
    // Tarnwell's tables, an address with a bad port (asked again, as typed), a server
    // that does not answer.
    void anUnusableChoiceKeepsTheDatabaseInUse()
    {
        const QString text = QDir(home.path()).filePath("notes.mdb");
        {
            QFile f(text);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("these are not the data you are looking for\n");
        }
        const QString foreign = QDir(home.path()).filePath("foreign.mdb");
        {
            QSqlDatabase s = QSqlDatabase::addDatabase("QSQLITE", "foreign-make");
            s.setDatabaseName(foreign);
            QVERIFY(s.open());
            QSqlQuery(s).exec("CREATE TABLE Recipes (Name TEXT)");
            s.close();
        }
        QSqlDatabase::removeDatabase("foreign-make");

        ScriptedMessages m;
        MainWindow w;
        w.show();
        const QString inUse = w.shared().databasePath;
        const QString title = w.windowTitle();
        m.script.shown.clear();
        QStringList chosen = {text, foreign};
        DatabaseDialog::setFileChooser([&](QWidget*, const QString&) { return chosen.takeFirst(); });
        m.script.choices = {0, 0, 1, 1, 3};
        m.script.promptAnswers = {"postgresql://ann@localhost:99999/tarnwell", QString(),
                                  "postgresql://ann@127.0.0.1:1/tarnwell"};
        w.tabWidget->setCurrentIndex(MainWindow::TabUtilities);
        w.utilities()->onDatabaseClicked();

        const auto& shown = m.script.shown;
        QStringList texts;
        for (const auto& b : shown) texts << b.text.section("\r\n", 0, 0);
        QVERIFY(texts.size() > 6 && texts[6].startsWith("This is not a valid server address: "));
        texts[6] = "<problem>";
        QCOMPARE(texts,
                 (QStringList{"The database in use:", "ERROR: could not connect to database",
                              "The database in use:", QDir::toNativeSeparators(foreign), "The database in use:",
                              "The address of the team database on its PostgreSQL server:", "<problem>",
                              "The address of the team database on its PostgreSQL server:", "The database in use:",
                              "The address of the team database on its PostgreSQL server:",
                              "ERROR: could not connect to database", "The database in use:"}));
        QVERIFY(shown[3].text.contains("is not a Tarnwell database"));
        // The bad address is offered again as typed, to be corrected.
        QCOMPARE(shown[7].defaultText, QString("postgresql://ann@localhost:99999/tarnwell"));
        for (int i : {1, 3, 10})
            QVERIFY2(shown[size_t(i)].text.endsWith("Tarnwell goes on with the database in use:\r\n" +
                                                    DatabaseChoice::display(inUse)),
                     qPrintable(shown[size_t(i)].text));
        QVERIFY(shown[10].text.contains("postgresql://ann@127.0.0.1:1/tarnwell"));
        QVERIFY(w.shared().db.isOpen());
        QCOMPARE(w.shared().databasePath, inUse);
        QCOMPARE(w.windowTitle(), title);
        QVERIFY(remembered().isEmpty());
        QCOMPARE(shownSensor(w), Sensor);
        QCOMPARE(fileBytes(text), QByteArray("these are not the data you are looking for\n"));
    }

    // A remembered database that cannot be opened at start: the message offers the dialog;
    // the account's own file chosen there opens and becomes the one remembered.
    void aFailedStartOffersTheDialog()
    {
        TARNWELL_FILE_ONLY();
        QSettings().setValue(SettingsKey, QDir(home.path()).filePath("gone/Gone.mdb"));
        DatabaseChoice::setForThisRun(QString());
        ScriptedMessages m;
        m.script.choices = {0, 2};
        MainWindow w;
        w.show();
        QVERIFY(!w.connectFailed());
        QCOMPARE(m.script.shown[0].title, QString("Database connection error"));
        QCOMPARE(m.script.shown[0].choices, (QStringList{"Database...", "Quit"}));
        QVERIFY(m.script.shown[1].text.startsWith("The database that could not be opened:\r\n"));
        QCOMPARE(w.shared().databasePath, Paths::databasePath());
        QCOMPARE(shownSensor(w), Sensor);
        QVERIFY(remembered().isEmpty());
    }

    // The server asks for a password: asked once (a password box), the window opens, and
    // neither the settings nor the log ever hold it; a wrong one is not kept and the
    // message offers the dialog again. A password written into an address given in the
    // dialog is taken out with a word and used for this run only.
    void passwordsAreAskedAndNeverWritten()
    {
        if (!TestServer::wanted()) QSKIP("about a database server; this run is on the file");
        const QString role = QStringLiteral("tw_pw_%1").arg(QCoreApplication::applicationPid());
        const QString secret = QStringLiteral("Secret-Pw-4711");
        QCOMPARE(TestServer::adminExec({"DROP ROLE IF EXISTS " + role,
                                        "CREATE ROLE " + role + " LOGIN PASSWORD '" + secret + "'",
                                        "GRANT postgres TO " + role}),
                 QString());
        const QString uri = serverUri(role);
        const QString uriWithPassword = serverUri(role, secret);
        const QByteArray envPassword = qgetenv("PGPASSWORD");
        qunsetenv("PGPASSWORD");
        auto restore = qScopeGuard([&] {
            qputenv("PGPASSWORD", envPassword);
            QCOMPARE(TestServer::adminExec({"DROP OWNED BY " + role, "DROP ROLE IF EXISTS " + role}), QString());
        });
        {
            // A wrong password first: not kept; the message then offers the dialog; Quit.
            DatabaseChoice::setForThisRun(uri);
            ScriptedMessages m;
            m.script.promptAnswers = {"wrong"};
            m.script.choices = {1};
            MainWindow w;
            w.show();
            QVERIFY(w.connectFailed());
            QVERIFY(m.script.shown[0].isPassword);
            QCOMPARE(m.script.shown[1].title, QString("Database connection error"));
            QVERIFY(DatabaseChoice::password(uri).isEmpty());
        }
        {
            DatabaseChoice::setForThisRun(uri);
            ScriptedMessages m;
            m.script.promptAnswers = {secret};
            MainWindow w;
            w.show();
            QVERIFY(!w.connectFailed());
            QVERIFY(w.shared().db.isServer());
            QCOMPARE(m.script.shown[0].isPassword, true);
            QCOMPARE(m.script.shown[0].text, "The database server asks for a password for\r\n" + uri);
            QCOMPARE(w.windowTitle(), "Tarnwell HALYX - " + uri);
            QCOMPARE(shownSensor(w), Sensor);

            // Over to the file, then back to the server by its address written with the
            // password: taken out with a word, the window opens without asking again.
            DatabaseDialog::setFileChooser([this](QWidget*, const QString&) { return otherFile; });
            m.script.choices = {0};
            w.utilities()->onDatabaseClicked();
            QCOMPARE(shownSensor(w), OtherSensor);
            DatabaseChoice::keepPassword(uri, QString());
            m.script.shown.clear();
            m.script.choices = {1};
            m.script.promptAnswers = {uriWithPassword};
            w.utilities()->onDatabaseClicked();
            QCOMPARE(m.script.shown.size(), size_t(4));
            QVERIFY(m.script.shown[2].text.startsWith("The password was taken out of the address"));
            QVERIFY(m.script.shown[3].text.startsWith("Tarnwell now uses\r\n" + uri));
            QVERIFY(w.shared().db.isServer());
            QCOMPARE(shownSensor(w), Sensor);
            QCOMPARE(remembered(), uri);
            QCOMPARE(w.windowTitle(), "Tarnwell HALYX - " + uri);
            QSettings().sync();
        }
        const QByteArray settings = fileBytes(QSettings().fileName());
        QVERIFY(settings.contains(role.toUtf8()));
        QVERIFY(!settings.contains(secret.toUtf8()));
        QVERIFY(!fileBytes(Paths::logFilePath()).contains(secret.toUtf8()));
    }
};

QTEST_MAIN(TestDatabaseDialog)
#include "tst_databasedialog.moc"
