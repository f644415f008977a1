// The ENet boundary's resend rule, on two bare hosts over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "rooms/protocol/transport.h"

namespace {

using namespace ct::rooms;
using Clock = std::chrono::steady_clock;

// Datagrams the receiving host saw, and whether it throws them away (a lossy link).
int g_datagrams = 0;
bool g_dropping = false;
int countAndMaybeDrop(ENetHost*, ENetEvent*) {
    ++g_datagrams;
    return g_dropping ? 1 : 0;
}

struct Pair {
    net::Host a, b;
    ENetPeer* aToB = nullptr;
    ENetPeer* bToA = nullptr;
    int delivered = 0;

    bool connect() {
        std::string error;
        b = net::Host::listen("127.0.0.1", 0, 4, 2, error);
        a = net::Host::client(2, error);
        if (!a || !b) return false;
        b.get()->intercept = &countAndMaybeDrop;
        ENetAddress to{};
        net::resolve("127.0.0.1", b.port(), to, error);
        aToB = enet_host_connect(a.get(), &to, 2, 0);
        return serviceUntil([&] { return bToA && aToB->state == ENET_PEER_STATE_CONNECTED; }, true);
    }
    void serviceA() {
        ENetEvent ev;
        while (enet_host_service(a.get(), &ev, 0) > 0)
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    void serviceB() {
        ENetEvent ev;
        while (enet_host_service(b.get(), &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) bToA = ev.peer;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                ++delivered;
                enet_packet_destroy(ev.packet);
            }
        }
    }
    template <class F>
    bool serviceUntil(F done, bool both) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!done() && Clock::now() < end) {
            serviceA();
            if (both) serviceB();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    bool sendOne() {
        static const std::uint8_t bytes[] = {1, 2, 3, 4};
        return net::send(aToB, 0, bytes, true);
    }
};

// A's estimate of the round trip comes from quick acknowledgements (a few milliseconds at most
// on loopback); then B stops answering for a while, as a busy server or a stalled phone does.
TEST(RoomsTransport, AReliableMessageIsNotResentDuringAShortPauseOfTheReceiverButALossIsStillRepaired) {
    ASSERT_TRUE(net::initialise());
    Pair p;
    ASSERT_TRUE(p.connect());
    for (int i = 0; i < 30; ++i) {
        const int before = p.delivered;
        ASSERT_TRUE(p.sendOne());
        ASSERT_TRUE(p.serviceUntil([&] { return p.delivered > before && enet_list_empty(&p.aToB->sentReliableCommands); }, true));
    }

    // B pauses: only A runs, for well under the margin past A's estimate.
    g_datagrams = 0;
    const int before = p.delivered;
    const auto paused = Clock::now();
    ASSERT_TRUE(p.sendOne());
    const auto pause = std::chrono::milliseconds(net::kMinResendMarginMs * 3 / 4);
    while (Clock::now() - paused < pause) {
        p.serviceA();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    p.serviceB();  // reads what A sent meanwhile
    const auto held = Clock::now() - paused;
    if (held >= std::chrono::milliseconds(net::kMinResendMarginMs) + std::chrono::milliseconds(p.aToB->roundTripTime))
        GTEST_SKIP() << "the machine held this test up past the margin; nothing to conclude";
    EXPECT_EQ(g_datagrams, 1) << "A sent the message again while B was only pausing";
    EXPECT_EQ(p.delivered, before + 1);

    // A lost datagram is still sent again, once the margin has passed.
    g_dropping = true;
    const int lostBefore = p.delivered;
    ASSERT_TRUE(p.sendOne());
    p.serviceA();
    p.serviceB();
    g_dropping = false;
    EXPECT_TRUE(p.serviceUntil([&] { return p.delivered > lostBefore; }, true)) << "the lost message never came again";
}

}  // namespace
