/*
 * Accepts loopback TCP connections, opens a Unix socket connection for each and copies bytes both
 * ways, every chunk held for a fixed delay. One thread accepts; each connection then gets two
 * pumps, one per direction, and each pump reads on its own thread while a second one writes. The
 * socket and thread lists belong to the accepting thread until the destructor has joined it, which
 * is why they carry no lock.
 */
#include "bench/server/DelayRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace zorva::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
};

} // namespace

DelayRelay::DelayRelay(std::string socketPath, double delayMs)
    : socketPath_(std::move(socketPath)), delayMs_(delayMs)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the kernel for a free one; getsockname reads back which it chose.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("the relay cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

DelayRelay::~DelayRelay()
{
    // Set before the shutdown that wakes accept, so the accepting thread finds it when it looks.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // Once this thread is gone, nothing adds to sockets_ or pumps_.
    acceptor_.join();
    // Shutting down makes blocked recv calls return, so the pumps can finish. Closing waits until
    // they are joined, or a descriptor number could be reused under a running pump.
    for (int s : sockets_)
        ::shutdown(s, SHUT_RDWR);
    for (auto& t : pumps_)
        t.join();
    for (int s : sockets_)
        ::close(s);
}

void DelayRelay::Accept()
{
    for (;;) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0 || stopping_) {
            if (client >= 0) ::close(client);
            return;
        }
        // Without this, Nagle's algorithm could hold back small replies and add to the chosen
        // delay.
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socketPath_.c_str(), sizeof addr.sun_path - 1);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(client);
            // A failed connection costs only this client; the loop goes on accepting.
            if (server >= 0) ::close(server);
            continue;
        }
        sockets_.push_back(client);
        sockets_.push_back(server);
        pumps_.emplace_back([this, client, server] { Pump(client, server, true); });
        pumps_.emplace_back([this, client, server] { Pump(server, client, false); });
    }
}

// One direction: a reader stamps each chunk with the time it may leave, a writer sends it then.
void DelayRelay::Pump(int from, int to, bool fromClient)
{
    std::mutex m;
    std::condition_variable cv;
    std::deque<Chunk> queue;
    bool closed = false;
    const auto delay =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(delayMs_));
    std::thread writer([&] {
        std::unique_lock lock(m);
        for (;;) {
            // After closing, the queue is still drained: the writer leaves only when it is empty.
            cv.wait(lock, [&] { return closed || !queue.empty(); });
            if (queue.empty()) break;
            Chunk c = std::move(queue.front());
            queue.pop_front();
            // Sleeping unlocked lets the reader stamp arrivals meanwhile, so delays overlap: with
            // 1 ms, chunks read at 0 and 0.2 ms are due at 1 and 1.2 ms.
            lock.unlock();
            std::this_thread::sleep_until(c.due);
            // send may take only part of a chunk, so the rest is offered again.
            for (size_t sent = 0; sent < c.bytes.size();) {
                const ssize_t n = ::send(to, c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            lock.lock();
        }
        ::shutdown(to, SHUT_WR);
    });
    std::vector<char> buf(64 * 1024);
    for (;;) {
        const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        if (fromClient) ++clientChunks_;
        std::lock_guard lock(m);
        queue.push_back({Clock::now() + delay, std::vector<char>(buf.begin(), buf.begin() + n)});
        cv.notify_one();
    }
    {
        std::lock_guard lock(m);
        closed = true;
        cv.notify_one();
    }
    // The writer uses this call's locals by reference, so it must end before they do.
    writer.join();
}

} // namespace zorva::bench
