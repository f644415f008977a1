// The operators' HTTP port: the two requests it serves, everything it refuses, and clients that
// try to hold it up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rooms/server/ops/http_endpoint.h"
#include "tests/rooms/ops/http_client.h"

namespace ct::rooms::ops {
namespace {

using test::httpGet;
using test::httpRaw;

class Endpoint : public ::testing::Test {
protected:
    void SetUp() override {
        http.handle("/metrics", [] { return HttpReply{200, "text/plain; version=0.0.4", "up 1\n"}; });
        http.handle("/healthz", [this] { return healthy ? HttpReply{200, "text/plain", "ok\n"} : HttpReply{503, "text/plain", "draining\n"}; });
        std::string error;
        ASSERT_TRUE(http.start("127.0.0.1", 0, error)) << error;
        ASSERT_GT(http.port(), 0);
    }
    std::atomic<bool> healthy{true};
    HttpEndpoint http;
};

TEST_F(Endpoint, ServesMetricsAndHealth) {
    const auto m = httpGet(http.port(), "/metrics");
    EXPECT_EQ(m.status, 200);
    EXPECT_EQ(m.body, "up 1\n");
    EXPECT_NE(m.head.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    EXPECT_NE(m.head.find("Content-Length: 5"), std::string::npos);
    EXPECT_EQ(httpGet(http.port(), "/healthz").status, 200);
    healthy = false;
    const auto h = httpGet(http.port(), "/healthz");
    EXPECT_EQ(h.status, 503);
    EXPECT_EQ(h.body, "draining\n");
    // HEAD answers the head only; a query string is ignored.
    const auto head = httpRaw(http.port(), "HEAD /metrics HTTP/1.0\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(httpGet(http.port(), "/metrics?name[]=up").status, 200);
}

TEST_F(Endpoint, RefusesEveryOtherRequest) {
    struct Case {
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 405},
        {"DELETE /healthz HTTP/1.1\r\n\r\n", 405},
        {"GET / HTTP/1.1\r\n\r\n", 404},
        {"GET /metrics/ HTTP/1.1\r\n\r\n", 404},
        {"GET /../etc/passwd HTTP/1.1\r\n\r\n", 404},
        {"GET http://x/metrics HTTP/1.1\r\n\r\n", 400},
        {"GET /metrics HTTP/2.0\r\n\r\n", 400},
        {"GET /metrics\r\n\r\n", 400},
        {"GET  /metrics HTTP/1.1\r\n\r\n", 400},
        {std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},  // a TLS hello
    };
    for (const Case& c : cases) EXPECT_EQ(httpRaw(http.port(), c.request).status, c.status) << c.request;
    // A head that never ends within the bound.
    EXPECT_EQ(httpRaw(http.port(), "GET /metrics HTTP/1.1\r\nX: " + std::string(8000, 'a')).status, 431);
    EXPECT_GE(http.answered(404), cases.size() + 1);
}

TEST_F(Endpoint, ASilentClientHoldsNothingUp) {
    std::vector<int> silent;
    for (int i = 0; i < HttpEndpoint::kMaxConnections + 4; ++i) silent.push_back(test::connectLoopback(http.port()));
    // Half a request from one more.
    const int partial = test::connectLoopback(http.port());
    send(partial, "GET /met", 8, MSG_NOSIGNAL);
    // The silent ones fill every slot, so this scrape waits until the first of them is timed out;
    // it is answered, and the one that sent half a request hears 408 when its time is up.
    EXPECT_EQ(httpGet(http.port(), "/metrics").status, 200);
    const std::string late = test::readAll(partial, 10000);
    EXPECT_EQ(late.rfind("HTTP/1.1 408", 0), 0u) << late;
    for (int fd : silent) close(fd);
    close(partial);
}

TEST_F(Endpoint, AnswersWhileAnotherClientDawdles) {
    const int slow = test::connectLoopback(http.port());
    send(slow, "GET /metrics HTTP/1.1\r\n", 23, MSG_NOSIGNAL);
    EXPECT_EQ(httpGet(http.port(), "/metrics").status, 200);
    // The dawdler still holds its connection: the answer above did not wait for it to time out.
    pollfd p{slow, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    send(slow, "\r\n", 2, MSG_NOSIGNAL);
    EXPECT_EQ(test::readAll(slow).rfind("HTTP/1.1 200", 0), 0u);
    close(slow);
}

TEST(EndpointStart, ReportsAnAddressItCannotHave) {
    HttpEndpoint a, b;
    std::string error;
    ASSERT_TRUE(a.start("127.0.0.1", 0, error)) << error;
    EXPECT_FALSE(b.start("127.0.0.1", a.port(), error));
    EXPECT_NE(error.find("metrics port"), std::string::npos) << error;
    EXPECT_FALSE(b.start("not an address", 0, error));
}

}  // namespace
}  // namespace ct::rooms::ops
