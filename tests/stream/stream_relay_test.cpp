// The relay between a station and the engine, against a station whose every byte is known: what
// the engine gets is what the station sent, the tape holds the same audio without its metadata
// and knows where each title begins, and a reconnection goes on with no frame twice.
#include "stream/stream_relay.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>

#include "stream/relay_test_support.h"
#include "testkit/loopback_http_server.h"
#include "testkit/streams/numbered_station.h"
#include "testkit/streams/tls_front.h"

namespace qova::stream::test {
namespace {

using testkit::streams::NumberedStation;
using testkit::streams::TlsFront;

constexpr std::size_t kMetaint = 8192;
constexpr std::size_t kFrame = NumberedStation::kFrameBytes;

NumberedStation::Options fastStation(std::map<std::uint64_t, std::string> titles = {
                                         {0, "Numbered - Song 0"}}) {
    NumberedStation::Options options;
    options.metaint = kMetaint;
    // Ten times real time: a test hears minutes of a station in seconds.
    options.framesPerSecond = 383;
    options.titles = std::move(titles);
    return options;
}

bool strictlyRising(const std::vector<std::uint64_t>& frames) {
    return std::adjacent_find(frames.begin(), frames.end(),
                              [](auto a, auto b) { return b <= a; }) == frames.end();
}

struct RelayedStation {
    explicit RelayedStation(NumberedStation::Options options) : station(std::move(options)) {
        relay.withTape([this](StreamTape& tape, const StationAnswer&) { tape.addSink(&tape_); },
                       true);
    }
    ~RelayedStation() {
        relay.withTape([this](StreamTape& tape, const StationAnswer&) { tape.removeSink(&tape_); },
                       true);
    }
    NumberedStation station;
    StreamRelay relay;
    TapeCollector tape_;
};

TEST(StreamRelay, PassesTheStationOnAsItCameAndTapesItsAudioAndTitles) {
    // A title changes at frame 300, 0.8 s in: the first listener hears it after some 5 s of
    // the station's audio, at the block after its first frame.
    const std::uint64_t change = 300;
    RelayedStation s(fastStation({{0, "Numbered - Song 0"}, {change, "Numbered - Song 1"}}));
    const std::string relayed = routed(s.relay, s.station.url(), true);
    ASSERT_NE(relayed, s.station.url()) << "the relay did not take the station";
    EXPECT_EQ(relayed.substr(relayed.rfind('/')), "/numbered.mp3");

    EngineStandIn engine(relayed);
    const std::string body = engine.body(600 * kFrame);
    ASSERT_GE(body.size(), 600 * kFrame);
    EXPECT_TRUE(engine.received().starts_with("ICY 200 OK\r\n")) << "the head is the station's";
    EXPECT_NE(engine.received().find("icy-metaint: 8192\r\n"), std::string::npos);
    // The station saw the Host of its own address, not the relay's.
    const auto requests = s.station.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("Host: 127.0.0.1:" + std::to_string(s.station.port()) + "\r\n"),
              std::string::npos)
        << requests[0];

    // Every frame in order, none missing, and the titles where the station put them.
    const std::string audio = withoutMetadata(body, kMetaint);
    const auto frames = NumberedStation::framesIn(audio);
    ASSERT_GT(frames.size(), 500u);
    EXPECT_EQ(frames.back() - frames.front() + 1, frames.size()) << "a frame is missing";
    EXPECT_NE(body.find("StreamTitle='Numbered - Song 1';"), std::string::npos);

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return s.tape_.audio().size() >= audio.size(); }, kGenerousMs));
    const std::string taped = s.tape_.audio();
    EXPECT_TRUE(taped.substr(0, audio.size()) == audio)
        << "the tape is not the audio the engine got";
    EXPECT_FALSE(s.tape_.gaps());
    const auto titles = s.tape_.titles();
    ASSERT_GE(titles.size(), 2u);
    // A title is known from the first block on.
    EXPECT_EQ(titles[0], std::pair(std::string("Numbered - Song 0"), std::uint64_t{kMetaint}));
    EXPECT_EQ(titles[1].first, "Numbered - Song 1");
    // The new song begins at the block the title came with: within one block of its frame.
    const std::uint64_t at = titles[1].second;
    const auto firstOfSong = NumberedStation::framesIn(taped.substr(at, 2 * kFrame));
    ASSERT_FALSE(firstOfSong.empty());
    EXPECT_GE(firstOfSong.front(), change);
    EXPECT_LE(firstOfSong.front(), change + kMetaint / kFrame + 1);
}

TEST(StreamRelay, GoesOnAcrossReconnectionsWithNoFrameTwice) {
    // A server that sends a burst of what it holds to each new listener, as Icecast does.
    auto options = fastStation();
    options.burstFrames = 150;
    RelayedStation s(options);
    std::vector<std::uint64_t> heard;

    // The connection drops while the server goes on: the burst repeats what the tape has.
    {
        EngineStandIn engine(routed(s.relay, s.station.url(), true));
        engine.body(300 * kFrame);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return s.tape_.audio().size() >= 300 * kFrame; }, kGenerousMs));
    {
        EngineStandIn engine(routed(s.relay, s.station.url(), false));
        engine.body(600 * kFrame);
    }
    // The server goes down and comes back: what aired meanwhile is lost, nothing repeats.
    s.station.stop();
    s.station.start();
    {
        EngineStandIn engine(routed(s.relay, s.station.url(), false));
        engine.body(400 * kFrame);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return NumberedStation::framesIn(s.tape_.audio()).size() >= 900; }, kGenerousMs));
    const auto frames = NumberedStation::framesIn(s.tape_.audio());
    EXPECT_TRUE(strictlyRising(frames)) << "a frame came twice";
    EXPECT_FALSE(s.tape_.gaps());
    // Every byte of the tape is whole frames: nothing cut at a join.
    EXPECT_EQ(s.tape_.audio().size() % kFrame, 0u);
}

TEST(StreamRelay, LeavesWhatIsNoStreamToTheEngineAsTheServerAnswered) {
    testkit::LoopbackHttpServer server;
    server.serve("/page.html", "<html>not a stream</html>", "text/html");
    RelayedStation s(fastStation());

    // A server that refuses: the engine gets the station's own address and meets it there.
    const std::string closed = testkit::closedPortUrl() + "live.mp3";
    EXPECT_EQ(routed(s.relay, closed, true), closed);
    // Not http, or with credentials: nothing to relay.
    EXPECT_FALSE(StreamRelay::relays("rtsp://example.org/live"));
    EXPECT_FALSE(StreamRelay::relays("http://user:secret@example.org/live.mp3"));
    EXPECT_FALSE(StreamRelay::relays("https://user:secret@example.org/live.mp3"));

    // A page, and a missing path: the engine reads the server's answer byte for byte.
    for (const std::string path : {"/page.html", "/missing.mp3"}) {
        const std::string relayed = routed(s.relay, server.url(path), true);
        ASSERT_NE(relayed, server.url(path));
        EngineStandIn engine(relayed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.closed(); }, kGenerousMs));
        const std::string answer = engine.received();
        EXPECT_NE(answer.find(path == "/page.html" ? "200" : "404"), std::string::npos) << answer;
        if (path == "/page.html") {
            EXPECT_TRUE(answer.ends_with("<html>not a stream</html>"));
        }
    }
    EXPECT_TRUE(s.tape_.audio().empty());
}

TEST(StreamRelay, PreparedStreamIsThereWhenTheEngineAsks) {
    NumberedStation station(fastStation());
    StreamRelay relay;
    std::string to;
    relay.prepare(station.url(), {{"User-Agent", "libmpv"}},
                  [&to](const std::string& address) { to = address; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !to.empty(); }, kGenerousMs));
    const std::uint64_t airedWhenPrepared = station.airedFrames();
    // The station was asked before the engine came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.requests().size() == 1; }, kGenerousMs));
    QTest::qWait(300);
    EngineStandIn engine(to);
    const std::string body = engine.body(200 * kFrame);
    EXPECT_EQ(station.requests().size(), 1u) << "the engine's request went to the station again";
    const auto frames = NumberedStation::framesIn(withoutMetadata(body, kMetaint));
    ASSERT_FALSE(frames.empty());
    // What was held from before the engine asked: it hears from the preparation on.
    EXPECT_LE(frames.front(), airedWhenPrepared + 40);
}

TEST(StreamRelay, SpeaksTlsToAnHttpsStationAndPassesItOnAsItCame) {
    RelayedStation s(fastStation({{0, "Numbered - Song 0"}, {200, "Numbered - Song 1"}}));
    TlsFront front(s.station.port());
    const std::string address = front.url("/numbered.mp3");
    ASSERT_TRUE(StreamRelay::relays(address));

    // Prepared, as a channel is when it starts: the station is asked over TLS at once.
    std::string relayed;
    s.relay.prepare(address, {{"User-Agent", "libmpv"}},
                    [&relayed](const std::string& to) { relayed = to; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !relayed.empty(); }, kGenerousMs));
    ASSERT_TRUE(relayed.starts_with("http://127.0.0.1:")) << relayed;
    EXPECT_EQ(relayed.substr(relayed.rfind('/')), "/numbered.mp3");
    std::string audio;
    {
        EngineStandIn engine(relayed);
        const std::string body = engine.body(500 * kFrame);
        ASSERT_GE(body.size(), 500 * kFrame);
        EXPECT_TRUE(engine.received().starts_with("ICY 200 OK\r\n"));
        EXPECT_NE(body.find("StreamTitle='Numbered - Song 1';"), std::string::npos);
        audio = withoutMetadata(body, kMetaint);
    }
    EXPECT_EQ(front.handshakes(), 1);
    // The station saw the Host its https address names.
    const auto requests = s.station.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].find("Host: 127.0.0.1:" + std::to_string(front.port()) + "\r\n"),
              std::string::npos)
        << requests[0];
    const auto frames = NumberedStation::framesIn(audio);
    ASSERT_GT(frames.size(), 400u);
    EXPECT_EQ(frames.back() - frames.front() + 1, frames.size()) << "a frame is missing";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return s.tape_.audio().size() >= audio.size(); }, kGenerousMs));
    EXPECT_TRUE(s.tape_.audio().substr(0, audio.size()) == audio)
        << "the tape is not the audio the station sent";
    const auto titles = s.tape_.titles();
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[1].first, "Numbered - Song 1");

    // The engine reconnecting goes over TLS again, and the tape goes on with no frame twice.
    {
        EngineStandIn engine(routed(s.relay, address, false));
        engine.body(300 * kFrame);
    }
    EXPECT_EQ(front.handshakes(), 2);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return NumberedStation::framesIn(s.tape_.audio()).size() >= 700; }, kGenerousMs));
    EXPECT_TRUE(strictlyRising(NumberedStation::framesIn(s.tape_.audio())));
    EXPECT_FALSE(s.tape_.gaps());
}

TEST(StreamRelay, LeavesAnHttpsStationItCannotReachOrGreetToTheEngine) {
    RelayedStation s(fastStation());
    // Nobody listens.
    const std::string closed = "https://" + testkit::closedPortUrl().substr(7) + "live.mp3";
    EXPECT_EQ(routed(s.relay, closed, true), closed);
    // A server that answers in plain HTTP where TLS was asked for.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket* socket = plain.nextPendingConnection()) {
            socket->write("HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    const std::string notTls = "https://127.0.0.1:" + std::to_string(plain.serverPort()) + "/a.mp3";
    EXPECT_EQ(routed(s.relay, notTls, true), notTls);
    EXPECT_TRUE(s.tape_.audio().empty());
}

}  // namespace
}  // namespace qova::stream::test
