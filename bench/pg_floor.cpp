// The floor of a server workstation's start-up: a bare program that connects to the server
// as the program does (host, port, database, user, the password from libpq's own sources,
// the same connect_timeout and libpq's default sslmode), runs one query and says so on
// standard error once the answer is in, then waits to be ended (its resident memory is read
// meanwhile). No Qt, no window: from exec to that line it costs the loading of libpq and its
// libraries, the hand-shake and one round trip.
//   bench_pg_floor HOST PORT DATABASE USER
// Exits with 1 when the connection or the query fails. Run by bench_years.

#include <cstdio>
#include <libpq-fe.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOST PORT DATABASE USER\n", argv[0]);
        return 2;
    }
    const char* const keywords[] = {"host", "port", "dbname", "user", "connect_timeout", nullptr};
    const char* const values[] = {argv[1], argv[2], argv[3], argv[4], "10", nullptr};
    PGconn* connection = PQconnectdbParams(keywords, values, 0);
    if (PQstatus(connection) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(connection));
        PQfinish(connection);
        return 1;
    }
    PGresult* result = PQexec(connection, "SELECT 1");
    const bool answered = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    if (!answered)
        std::fprintf(stderr, "%s", PQerrorMessage(connection));
    else
        std::fprintf(stderr, "query answered (%s)\n", PQsslInUse(connection) ? "TLS" : "no TLS");
    std::fflush(stderr);
    PQclear(result);
    if (answered)
        ::pause(); // until a signal ends it, connected as a workstation stays
    PQfinish(connection);
    return answered ? 0 : 1;
}
