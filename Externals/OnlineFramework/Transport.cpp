/*
 * Connects UDP and TCP sockets to the transport manager, which parses whatever they receive.
 * Update must be called repeatedly: it polls the socket and hands over the bytes with the sender's
 * id. UDP passes on each datagram as it comes, while TCP is a byte stream, so an unfinished packet
 * stays in m_pending for the next read. A listening TCP transport carries no data itself but turns
 * incoming connections into new transports for the manager.
 */
#include "online/Transport.h"

#include <cstring>

#include "online/TransportManager.h"

// ---- CUdp ---------------------------------------------------------------------------------

CUdp::CUdp(std::uint16_t port, std::uint32_t flags) : CTransport(flags) {
    std::uint32_t options = CSocketAbstract::OPTION_REUSEADDR;
    if (flags & FLAG_BROADCAST) options |= CSocketAbstract::OPTION_BROADCAST;
    // A constructor returns no result, so a failed open shows up later, when the IsOpen checks
    // make Send and Update return -1.
    m_socket.OpenUdp(port, options);
}

CUdp::~CUdp() {
    if (m_socket.IsOpen()) m_socket.Close();
}

int CUdp::Send(const CNetworkId& peer, const void* data, int length) {
    if (!m_socket.IsOpen() || !peer.Has(TRANSPORT_UDP)) return -1;
    return m_socket.SendTo(peer.GetUdpAddress(), peer.GetUdpPort(), data, length);
}

// Reads until nothing is left, then returns 0, or the negative result of a failed read. Datagrams
// that arrive while there is no manager are read and dropped.
int CUdp::Update() {
    if (!m_socket.IsOpen()) return -1;
    std::uint8_t buffer[kReceiveBufferSize];
    for (;;) {
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        const int received = m_socket.ReceiveFrom(&address, &port, buffer, sizeof buffer);
        if (received <= 0) return received;
        CNetworkId sender;
        sender.SetUdp(address, port);
        if (CTransportManager* manager = CTransportManager::GetInstance())
            manager->ParseReceived(this, sender, buffer, received);
    }
}

CNetworkId CUdp::GetLocalId() {
    CNetworkId id;
    id.SetUdp(m_socket.GetLocalAddress(), m_socket.GetLocalPort());
    return id;
}

// ---- CTcp ---------------------------------------------------------------------------------

CTcp::CTcp(std::uint16_t port, std::uint32_t flags) : CTransport(flags) {
    if (m_socket.OpenTcp(port, CSocketAbstract::OPTION_REUSEADDR) == 0 && (flags & FLAG_LISTEN)) m_socket.Listen();
}

CTcp::CTcp(int descriptor) : CTransport(0) { m_socket.Assign(descriptor, 0); }

CTcp::~CTcp() {
    if (m_socket.IsOpen()) m_socket.Close();
}

int CTcp::Connect(const CNetworkId& peer) {
    if (!m_socket.IsOpen() || !peer.Has(TRANSPORT_TCP)) return -1;
    return m_socket.Connect(peer.GetTcpAddress(), peer.GetTcpPort());
}

int CTcp::Send(const CNetworkId& peer, const void* data, int length) {
    if (!m_socket.IsOpen() || !Matches(peer)) return -1;
    return m_socket.Send(data, length);
}

int CTcp::Update() {
    if (!m_socket.IsOpen()) return 0;
    CTransportManager* manager = CTransportManager::GetInstance();
    if (m_socket.IsListening()) {
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        // Takes at most one connection per Update; others wait in the listen queue.
        const int descriptor = m_socket.Accept(&address, &port);
        if (descriptor > 0) {
            CTcp* accepted = new CTcp(descriptor);
            // Nothing would poll or delete a connection left outside the
            // table: a full table deletes it itself.
            if (manager)
                manager->AddTransport(accepted);
            else
                delete accepted;
        }
        return 0;
    }
    // Fetched once before reading, so all packets of this call carry the same sender id.
    const CNetworkId peer = GetPeerId();
    int received = 0;
    for (int read = 0; read < kReadsPerUpdate; ++read) {
        // A packet is at most one buffer long: the kept start and the new
        // bytes together never need more.
        received = m_socket.Receive(m_pending + m_nPending, kReceiveBufferSize - m_nPending);
        if (received <= 0) break;
        const int total = m_nPending + received;
        const int kept = manager ? manager->ParseReceived(this, peer, m_pending, total) : 0;
        // kept counts the unparsed bytes at the end of the data. With 3 pending and 10 received,
        // total is 13; if 4 are kept, bytes 9 to 12 move to the front and the next read starts at
        // offset 4. The ranges can overlap, hence memmove; if everything is kept, it is already in
        // place.
        if (kept > 0 && kept < total) std::memmove(m_pending, m_pending + total - kept, static_cast<std::size_t>(kept));
        m_nPending = kept;
    }
    // This is the last read's result, so it is positive when the loop stopped at kReadsPerUpdate
    // and more data may be waiting.
    return received;
}

CNetworkId CTcp::GetLocalId() {
    CNetworkId id;
    id.SetTcp(m_socket.GetLocalAddress(), m_socket.GetLocalPort());
    return id;
}

CNetworkId CTcp::GetPeerId() {
    CNetworkId id;
    id.SetTcp(m_socket.GetPeerAddress(), m_socket.GetPeerPort());
    return id;
}
