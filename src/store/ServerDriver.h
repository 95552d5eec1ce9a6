#pragma once
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QHash>
#include <QString>
#include <functional>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// The connection to a database server (PostgreSQL through Qt's QPSQL driver) seen through
// a driver of its own that translates every statement from the program's SQL (as SQLite
// understands it) into the server's dialect (SqlDialect::toServer) and turns the names the
// server reports back into the program's spelling. So every query the program runs on its
// connection works on either engine without the caller knowing which one it talks to.
//
// The server's driver runs on an inner connection that this driver owns.
class ServerDriver : public QSqlDriver {
public:
    ServerDriver();
    ~ServerDriver() override;

    bool hasFeature(DriverFeature f) const override;
    bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
              const QString& options) override;
    void close() override;
    QSqlResult* createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString& tableName) const override;
    QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;
    QVariant handle() const override;

    // The inner connection of the server's own driver (statements run there untranslated).
    QSqlDatabase inner() const;

    // A connection the server dropped (restarted, network gone) is made again before the
    // next statement, outside a transaction; statements prepared before are prepared
    // again when they next run. The statement that met the loss fails (ServerGone).
    void reconnectIfLost();
    bool connectionAlive() const;
    // Why the last try to connect again failed (empty when it did not fail).
    QString reconnectFailure() const { return m_reconnectFailure; }
    quint64 generation() const { return m_generation; }
    void noteStatement(const QString& sql);
    // After a statement of the program ran: a table it made gets the change trigger, and
    // a table made or dropped counts as changed (store/ServerChanges.h). false with the
    // server's error when that was refused.
    bool trackDefinition(const QString& sql, QSqlError* error);
    void noteFailed(const QString& sql);

    // The server's own connection, for statements run on it directly (store/Statement):
    // made again first when it was lost outside a transaction (then generation() changes
    // and what was prepared on the old one must be prepared again). Null when closed.
    PGconn* connection();
    // The program's SQL in the server's dialect, text-test calls replaced (see below).
    QString translated(const QString& sql);
    // The failure a result of a statement run directly on the connection stands for, said
    // as the driver says its own (the state code kept, a lost connection told as such).
    // result may be null (the failure is then the connection's).
    QSqlError errorOf(const PGresult* result) const;

    // A test on one text the program's SQL calls by name ("name(column)", see TextTest).
    // The server cannot call back into the program, so before a statement that calls it
    // runs, the distinct values of that column in the statement's table are tested here,
    // those that pass are put in a temporary table of the connection, and the call becomes
    // "column IN (those values)". An empty test removes the name.
    void setTextTest(const QByteArray& name, std::function<bool(QByteArrayView)> test);
    // The statement with its text-test calls replaced (their values computed as above).
    QString withTextTests(const QString& sql);

private:
    // The settings every session starts with (after a reconnection too).
    void startSession();
    QSqlDatabase m_inner;
    quint64 m_generation = 0;
    bool m_inTransaction = false;
    QString m_reconnectFailure;
    QHash<QByteArray, std::function<bool(QByteArrayView)>> m_textTests;
};

// Connection details read from a "postgresql://user:password@host:port/dbname?key=value"
// URI. Parts left out stay empty (the client library then takes them from the environment
// and ~/.pgpass, as every PostgreSQL program does).
struct ServerAddress {
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString database;
    QString options;  // "key=value;key=value" for the driver
    bool valid = false;
    // The URI without its password, for the window title, messages and the log.
    QString display;
};

namespace ServerAddresses {
// Whether the text names a server rather than a database file.
bool isServerUri(const QString& text);
ServerAddress parse(const QString& uri);
}  // namespace ServerAddresses
