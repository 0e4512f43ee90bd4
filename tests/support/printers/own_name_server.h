#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

class QUdpSocket;

namespace km::test {

// A name server of the test's own, which the system's resolver asks (glibc, through QHostInfo, as
// the program's look-ups go): it answers each name with its address (an A record), or as unknown,
// at once, late, or never.
//
// The system's resolver asks the servers of /etc/resolv.conf, so a test that uses it runs in new
// user, mount and network namespaces, where it is root: its loopback is its own and up, a
// resolv.conf that names 127.0.0.1 alone (with the resolver's options given) and an nsswitch.conf
// that sends host names to the files and then to that server are mounted over the system's, and
// this server listens on 127.0.0.1:53. Such a test begins with
//
//     if (!km::test::OwnNameServer::inItsNamespaces()) return;
//
// which, in the test binary as started, runs the same test again in a process of its own inside
// those namespaces and reports its outcome there (skipping the test, with the reason, where the
// namespaces cannot be made), and in that process sets the namespaces up and lets the test go on.
class OwnNameServer {
  public:
    // The resolver's options: its time-out for one try, and its tries.
    static bool inItsNamespaces(int timeoutSeconds = 1, int attempts = 1);

    struct Answer {
        // None: the name is unknown (NXDOMAIN).
        std::optional<std::string> address;
        int lateMs = 0;
        bool never = false;
    };

    OwnNameServer();
    ~OwnNameServer();
    OwnNameServer(const OwnNameServer&) = delete;
    OwnNameServer& operator=(const OwnNameServer&) = delete;

    // Listens on 127.0.0.1:53; false when it cannot.
    bool start();
    // How the name is answered from now on (every other name is unknown, at once). Names compare
    // without letter case.
    void answer(const std::string& name, Answer answer);
    // The queries for the name's address (A records) received so far: one per try of a look-up.
    int queries(const std::string& name) const;

  private:
    void read();

    std::unique_ptr<QUdpSocket> _socket;
    std::map<std::string, Answer> _answers;
    std::map<std::string, int> _queries;
};

}  // namespace km::test
