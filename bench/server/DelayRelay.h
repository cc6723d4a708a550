// A loopback TCP relay to a PostgreSQL server's Unix socket that holds every chunk of bytes for a
// fixed delay in each direction: an office network's latency on one machine, where the kernel
// offers no netem. It counts what the client sends, so a benchmark can tell its round trips.
// Benchmarks only: nothing here is hardened for use beyond them.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zorva::bench {

class DelayRelay {
public:
    // Listens on 127.0.0.1 (a port of the kernel's choosing) and relays each connection to the Unix
    // socket `socketPath`, each chunk `delayMs` later. Raises std::runtime_error when it cannot listen.
    DelayRelay(std::string socketPath, double delayMs);
    ~DelayRelay();

    int Port() const { return port_; }
    // Chunks the clients have sent so far (each write of a client that reached the relay at once).
    long ClientChunks() const { return clientChunks_.load(); }

private:
    void Accept();
    void Pump(int from, int to, bool fromClient);

    std::string socketPath_;
    double delayMs_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long> clientChunks_{0};
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
    std::vector<int> sockets_;
};

} // namespace zorva::bench
