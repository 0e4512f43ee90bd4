#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "raw_socket.h"
#include "raw_web_socket_server.h"

namespace km::test {

// A relay on loopback between a WebSocket client and its server, which records what the client
// sends (its upgrade request, then its frames, unmasked) and how the client ended its side of TCP:
// a FIN or a reset. Each side's end is handed on as it came: a FIN as a FIN once what came before it
// has gone, a reset as a cut. What the server sends may be held back, FIN included, as a server
// that no longer answers.
class RecordingRelay : public QObject {
  public:
    explicit RecordingRelay(QObject* parent = nullptr);
    ~RecordingRelay() override;

    // Listens on the address and port; each connection goes on to the server at `to`:`toPort`.
    bool listen(const QString& address, quint16 port, const QString& to, quint16 toPort);

    struct Connection {
        QByteArray request;
        std::vector<RawFrame> frames;  // what the client sent
        TcpEnd clientEnd = TcpEnd::open;
        bool ended = false;  // both of its sockets closed
        // The code of the client's close frame, once it has come.
        std::optional<int> closeSent() const { return RawWebSocketServer::closeCodeOf(frames); }
    };
    // The connections, the oldest first, as they stand now.
    const std::vector<Connection>& connections();

    // While held, nothing the server sends reaches the client, not even its FIN.
    void holdServer(bool held);

  private:
    struct Link;
    void _onConnection(int descriptor);
    void _onClientData(Link& link, const QByteArray& bytes);
    void _pass(Link& link);
    void _settle(Link& link);

    DescriptorServer* _server;
    QString _to;
    quint16 _toPort = 0;
    bool _held = false;
    std::vector<Connection> _records;
    std::vector<std::unique_ptr<Link>> _links;
};

}  // namespace km::test
