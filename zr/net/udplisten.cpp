/*
 * Accepts reliable UDP peers on one shared datagram socket. OnReadable drains the socket, finds
 * the sender's transport in the chained hash table inside m_table and hands it the datagram; if
 * there is none, or the known one gives the datagram back, the receiver is asked and a new
 * transport is stored. Transports that want to write queue up in m_writeList, which OnWritable
 * works off from the front. Table and write list each hold their own counted reference. Insert
 * relies on m_free naming an empty entry whenever it is called.
 */
#include "zr/net/udplisten.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zr/kernel/zrlog.h"
#include "zr/net/netsock.h"
#include "zr/net/udpxcvr.h"

UDPListen::UDPListen(EventLoop* loop, ConnectionUDPReceiver* receiver, int port)
    : m_loop(loop), m_receiver(receiver) {
    m_table.assign(4, Entry{0, 0, nullptr, -1, false});
    m_free = int(m_table.size()) - 1;
    fd = MakeDatagramSocket(port, AF_INET);
    if (fd >= 0) {
        SetNonBlocking(fd);
        SetDontFragment(fd, AF_INET);
        SetMask(kWantRead);
    }
    if (m_loop) m_node = m_loop->AddIOEvent(this);
}

// Both containers are swapped into locals before anything is released, so code running inside
// Release meets an empty list and table. Clearing m_writeScheduled and m_listener first keeps
// those transports from calling back into the listener.
UDPListen::~UDPListen() {
    if (m_loop && m_node) m_loop->RemoveIOEvent(m_node);
    m_node = nullptr;
    SetMask(0);
    if (fd >= 0) close(fd);
    fd = -1;
    std::deque<UDPXcvr*> list;
    list.swap(m_writeList);
    for (UDPXcvr* x : list) {
        x->m_writeScheduled = 0;
        x->Release();
    }
    std::vector<Entry> table;
    table.swap(m_table);
    for (Entry& e : table) {
        if (e.xcvr) {
            e.xcvr->fd = -1;
            e.xcvr->m_listener = nullptr;
            e.xcvr->Release();
        }
    }
}

uint32_t UDPListen::HashKey(uint32_t a, uint16_t portBytes) {
    const uint32_t p = portBytes;
    uint32_t h = a ^ (a << 16);
    h += h >> 11;
    h ^= p << 11;
    h += h >> 11;
    h ^= h << 2;
    h += h >> 5;
    return h;
}

// The mask stands in for a modulo and needs a power-of-two table size: with 4 entries it is 3, so
// a hash of 14 gives position 2.
int UDPListen::MainPosition(uint32_t address, uint16_t port) const {
    return int(HashKey(address, port) & uint32_t(m_table.size() - 1));
}

int UDPListen::Lookup(uint32_t address, uint16_t port) const {
    if (m_table.empty()) return -1;
    for (int i = MainPosition(address, port); i >= 0; i = m_table[size_t(i)].next) {
        const Entry& e = m_table[size_t(i)];
        if (e.used && e.address == address && e.port == port && e.xcvr) return i;
    }
    return -1;
}

UDPXcvr* UDPListen::FindPeer(const sockaddr_in& sin) const {
    const int i = Lookup(sin.sin_addr.s_addr, sin.sin_port);
    return i < 0 ? nullptr : m_table[size_t(i)].xcvr;
}

// The new reference is added before the old one is dropped, in case both are the same object. A
// null xcvr leaves the key and its link in place, so the rest of the chain stays reachable.
void UDPListen::Set(uint32_t address, uint16_t port, UDPXcvr* xcvr) {
    // A key already in its chain (with or without a transport) is replaced in place.
    for (int i = MainPosition(address, port); i >= 0; i = m_table[size_t(i)].next) {
        Entry& e = m_table[size_t(i)];
        if (e.used && e.address == address && e.port == port) {
            if (xcvr) xcvr->AddRef();
            UDPXcvr* old = e.xcvr;
            e.xcvr = xcvr;
            if (old) old->Release();
            return;
        }
    }
    if (!xcvr) return;
    xcvr->AddRef();
    Insert(address, port, xcvr);
}

// Takes over the caller's reference. In a table of 4 with m_free at 3, two keys whose main
// position is 1 end up at 1 and 3, linked from 1 to 3, and m_free moves down to 2.
void UDPListen::Insert(uint32_t address, uint16_t port, UDPXcvr* xcvr) {
    const int mp = MainPosition(address, port);
    Entry& main = m_table[size_t(mp)];
    if (!main.used && main.next < 0 && !main.xcvr) {
        main = Entry{address, port, xcvr, -1, true};
    } else {
        const int f = m_free;
        Entry& free = m_table[size_t(f)];
        const int other = MainPosition(main.address, main.port);
        if (other == mp) {
            free = Entry{address, port, xcvr, main.next, true};
            main.next = f;
        } else {
            // The occupant belongs to another chain: it moves to the free entry.
            int prev = other;
            while (m_table[size_t(prev)].next != mp) prev = m_table[size_t(prev)].next;
            // The link that led to the occupant must point to f before the occupant is copied
            // there; the occupant's own next goes along with it.
            m_table[size_t(prev)].next = f;
            free = main;
            main = Entry{address, port, xcvr, -1, true};
        }
    }
    // The free-entry pointer moves down past taken entries. The table is rebuilt once no
    // entry is left at all (the first entry included): rebuilding as soon as the pointer
    // reaches the first entry would rebuild a table of 2 with one peer over and over.
    while (m_free >= 0) {
        const Entry& e = m_table[size_t(m_free)];
        if (!e.used && e.next < 0 && !e.xcvr) break;
        --m_free;
    }
    if (m_free < 0) Rebuild();
}

// Drops removed keys and picks a size above the live count: 3 live peers give 4 entries, 4 give 8.
// One entry thus stays empty, and the Inserts below cannot start another Rebuild.
void UDPListen::Rebuild() {
    std::vector<Entry> old;
    old.swap(m_table);
    size_t live = 0;
    for (const Entry& e : old)
        if (e.xcvr) ++live;
    size_t size = 2;
    while (size <= live) size *= 2;
    m_table.assign(size, Entry{0, 0, nullptr, -1, false});
    m_free = int(size) - 1;
    for (const Entry& e : old)
        if (e.xcvr) Insert(e.address, e.port, e.xcvr);  // references move with the entries
}

// The extra reference is needed because Set may drop the last other one. The pointer comparison
// spares a newer transport stored under the same address.
void UDPListen::RemovePeer(UDPXcvr* xcvr) {
    if (!xcvr) return;
    xcvr->AddRef();
    xcvr->Shutdown();
    if (xcvr->m_peer.ss_family == AF_INET) {
        const auto& sin = reinterpret_cast<const sockaddr_in&>(xcvr->m_peer);
        const int i = Lookup(sin.sin_addr.s_addr, sin.sin_port);
        if (i >= 0 && m_table[size_t(i)].xcvr == xcvr) Set(sin.sin_addr.s_addr, sin.sin_port, nullptr);
    }
    xcvr->Release();
}

void UDPListen::ScheduleWrite(UDPXcvr* xcvr, bool front) {
    if (std::find(m_writeList.begin(), m_writeList.end(), xcvr) != m_writeList.end()) return;
    const bool wasEmpty = m_writeList.empty();
    xcvr->AddRef();
    if (front)
        m_writeList.push_front(xcvr);
    else
        m_writeList.push_back(xcvr);
    if (wasEmpty && fd >= 0) SetMask(kWantRead | kWantWrite);
}

void UDPListen::UnscheduleWrite(UDPXcvr* xcvr) {
    auto it = std::find(m_writeList.begin(), m_writeList.end(), xcvr);
    if (it == m_writeList.end()) return;
    m_writeList.erase(it);
    if (m_writeList.empty()) SetMask(fd >= 0 ? kWantRead : 0);
    xcvr->Release();
}

void UDPListen::OnReadable() {
    for (;;) {
        uint8_t buf[2048];
        sockaddr_storage from;
        socklen_t fromLength = sizeof(from);
        std::memset(&from, 0, sizeof(from));
        const ssize_t n = recvfrom(fd, buf, sizeof(buf), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EBUSY)
                LogPrintf("UDPListen: fd%d: %s\n", fd, std::strerror(errno));
            return;
        }
        // Too long to be a datagram of the protocol, or not IPv4: not for any peer.
        if (n > udpwire::kMaxDatagram || from.ss_family != AF_INET) continue;
        const auto& sin = reinterpret_cast<const sockaddr_in&>(from);
        bool unknown = true;
        // The extra reference covers callbacks that remove this peer. A true result means the
        // transport closed itself because the peer restarted; the same datagram then opens a new
        // one.
        if (UDPXcvr* known = FindPeer(sin)) {
            known->AddRef();
            unknown = known->NoteReceived(buf, int(n));
            known->Release();
        }
        if (!unknown) continue;
        if (!m_receiver) continue;
        const uint8_t* a = reinterpret_cast<const uint8_t*>(&sin.sin_addr);
        char text[32];
        std::snprintf(text, sizeof(text), "%d.%d.%d.%d:%d", a[0], a[1], a[2], a[3],
                      int(ntohs(sin.sin_port)));
        UDPReceiver* r = m_receiver->OnNewConnection(text);
        if (!r) continue;
        auto* xcvr = new UDPXcvr(r, this, from);
        Set(sin.sin_addr.s_addr, sin.sin_port, xcvr);
        xcvr->NoteReceived(buf, int(n));
        xcvr->Release();  // the table holds it now
    }
}

void UDPListen::OnWritable() {
    while (!m_writeList.empty()) {
        UDPXcvr* x = m_writeList.front();
        x->AddRef();
        // HandleWriteReady first takes x off the list, which lets this loop end; the list's
        // reference goes with it, so x is held separately. On a would-block x returns to the front
        // and write interest stays on.
        const int r = x->HandleWriteReady();
        if (r > 0)
            x->m_mayWrite = 1;
        else if (r == 0)
            x->m_mayWrite = 0;
        else if (r == udpwire::kWouldBlock) {
            x->ScheduleWrite(true);
            x->Release();
            return;
        }
        x->Release();
    }
    SetMask(fd >= 0 ? kWantRead : 0);
}
