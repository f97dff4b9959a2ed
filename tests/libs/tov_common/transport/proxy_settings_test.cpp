#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proxy/masked_url.h"
#include "proxy/parsed_proxy.h"
#include "proxy/proxy_error.h"
#include "socket_client/address_text.h"
#include "socket_client/connect.h"
#include "tcp/system_resolver.h"
#include "stream/timeout.h"
#include "test_env.h"
#include "websocket/server_address.h"
#include "websocket/websocket_endpoint.h"

namespace tov_common {
namespace {

using proxy::ParsedProxy;
using proxy::ProxyErrorKind;
using proxy::ProxyKind;
using transport_test::set_option;

class ProxySettings : public testing::Test {
 protected:
  transport_test::TestEnvironment environment_;
};

TEST_F(ProxySettings, WebSocketEndpointNeedsTheOption) {
  for (const char* value : {"", "y", "YES", "N"}) {
    set_option("allow-websocket", value);
    EXPECT_EQ(websocket::websocket_endpoint("203.0.113.7:21116"), "203.0.113.7:21116") << value;
  }
}

TEST_F(ProxySettings, WebSocketEndpointRewrites) {
  set_option("allow-websocket", "Y");
  set_option("custom-rendezvous-server", "id-b");
  struct Case {
    const char* address;
    const char* api_server;
    const char* expected;
  };
  const Case cases[] = {
      {"203.0.113.7:21116", "", "ws://203.0.113.7:21118"},
      {"203.0.113.7:21115", "", "ws://203.0.113.7:21118"},
      {"203.0.113.7:21117", "https://api", "ws://203.0.113.7:21119"},
      {"[2001:db8::5]:21116", "", "ws://[2001:db8::5]:21118"},
      {"2001:db8::5", "", "2001:db8::5"},
      {"relay-a:21117", "https://api", "wss://relay-a/ws/relay"},
      {"relay-a:21117", "", "ws://relay-a/ws/relay"},
      {"relay-a:21117", "HTTPS://api", "ws://relay-a/ws/relay"},
      {"id-a:21116", "http://api", "ws://id-a/ws/id"},
      {"id-a:+21116", "", "ws://id-a/ws/id"},
      {"999.1.1.1:21116", "", "ws://999.1.1.1/ws/id"},
      {"id-a", "", "id-a"},
      {"a:b:21116", "", "a:b:21116"},
      {"id-a:0", "", "id-a:0"},
      {"id-a:-5", "", "id-a:-5"},
      {"id-a:port", "", "id-a:port"},
      {"wss://id-a/ws/id", "", "wss://id-a/ws/id"},
      {"", "", ""},
      {"cafe:8080", "", "cafe:8080"},
  };
  for (const Case& c : cases) {
    set_option("api-server", c.api_server);
    EXPECT_EQ(websocket::websocket_endpoint(c.address), c.expected) << c.address;
  }
}

TEST_F(ProxySettings, WebSocketEndpointFollowsTheRendezvousPort) {
  set_option("allow-websocket", "Y");
  set_option("custom-rendezvous-server", "id-b:30000");
  EXPECT_EQ(websocket::websocket_endpoint("10.0.0.9:29999"), "ws://10.0.0.9:30002");
  EXPECT_EQ(websocket::websocket_endpoint("id-c:30000"), "ws://id-c/ws/id");
  EXPECT_EQ(websocket::websocket_endpoint("id-c:21116"), "ws://id-c/ws/relay");
}

TEST(ServerAddress, ShiftAndFormat) {
  using socket_client::format_server_address;
  using socket_client::shift_port;
  EXPECT_EQ(shift_port("id-a:21116", -1), "id-a:21115");
  EXPECT_EQ(shift_port("[2001:db8::5]:21116", -1), "[2001:db8::5]:21115");
  for (const char* unchanged : {"id-a", "id-a:0", "a:b:c", "2001:db8::5"}) {
    EXPECT_EQ(shift_port(unchanged, -1), unchanged);
  }
  EXPECT_EQ(format_server_address("id-a"), "id-a:21116");
  EXPECT_EQ(format_server_address("2001:db8::5"), "[2001:db8::5]:21116");
  for (const char* unchanged : {"id-a:5000", "[2001:db8::5]:5000", "id-a:x"}) {
    EXPECT_EQ(format_server_address(unchanged), unchanged);
  }
}

TEST(ServerAddress, Patterns) {
  EXPECT_TRUE(websocket::is_ipv4_address("255.0.10.1:80"));
  EXPECT_FALSE(websocket::is_ipv4_address("256.0.10.1"));
  EXPECT_TRUE(websocket::is_ipv6_address("[2001:db8::5]:1"));
  EXPECT_FALSE(websocket::is_ipv6_address("[2001:db8::5]"));
  EXPECT_EQ(websocket::split_server_address("[2001:db8::5]:7"),
            (std::pair<std::string, std::int32_t>{"[2001:db8::5]", 7}));
}

ParsedProxy parse(const std::string& text) {
  auto parsed = proxy::parse_proxy_url(text, 5000);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : display(parsed.error()));
  return parsed ? parsed.value() : ParsedProxy{};
}

TEST(ProxyUrl, SocksAddresses) {
  struct Case {
    const char* text;
    const char* host_port;
  };
  const Case cases[] = {
      {"10.0.0.5:3128", "10.0.0.5:3128"},
      {"[2001:db8::7]", "[2001:db8::7]:1080"},
      {"socks5://10.0.0.5", "10.0.0.5:1080"},
      {"socks5://localhost:1090", "127.0.0.1:1090"},
  };
  for (const Case& c : cases) {
    const ParsedProxy parsed = parse(c.text);
    EXPECT_EQ(parsed.kind, ProxyKind::Socks5) << c.text;
    EXPECT_EQ(proxy::proxy_host_port(parsed), c.host_port) << c.text;
    EXPECT_EQ(parsed.timeout_ms, 5000u);
  }
  EXPECT_EQ(proxy::proxy_host(parse("[2001:db8::7]")), "2001:db8::7");
}

TEST(ProxyUrl, HttpAddressTexts) {
  struct Case {
    const char* text;
    ProxyKind kind;
    const char* address;
    const char* host;
    const char* host_port;
  };
  const Case cases[] = {
      {"http://proxy-a:8080", ProxyKind::Http, "proxy-a:8080", "proxy-a", "proxy-a:8080"},
      {"http://proxy-a", ProxyKind::Http, "proxy-a", "proxy-a", "proxy-a:80"},
      {"http://Proxy-A:80", ProxyKind::Http, "proxy-a", "proxy-a", "proxy-a:80"},
      {"HTTP://proxy-a:443", ProxyKind::Http, "proxy-a:443", "proxy-a", "proxy-a:443"},
      {"https://[2001:db8::1]:8443", ProxyKind::Https, "[2001:db8::1]:8443", "2001:db8::1",
       "[2001:db8::1]:8443"},
      {"https://[2001:db8::1]", ProxyKind::Https, "[2001:db8::1]", "2001:db8::1",
       "[2001:db8::1]:443"},
      {"https://proxy-a:443/", ProxyKind::Https, "proxy-a", "proxy-a", "proxy-a:443"},
  };
  for (const Case& c : cases) {
    const ParsedProxy parsed = parse(c.text);
    EXPECT_EQ(parsed.kind, c.kind) << c.text;
    EXPECT_EQ(parsed.address, c.address) << c.text;
    EXPECT_EQ(proxy::proxy_host(parsed), c.host) << c.text;
    EXPECT_EQ(proxy::proxy_host_port(parsed), c.host_port) << c.text;
  }
}

TEST(ProxyUrl, Credentials) {
  const ParsedProxy both = parse("http://u:p@proxy-a:8080");
  ASSERT_TRUE(both.credentials);
  EXPECT_EQ(both.credentials->username, "u");
  EXPECT_EQ(both.credentials->password, "p");
  EXPECT_FALSE(parse("http://u@proxy-a").credentials);
  const ParsedProxy escaped = parse("socks5://us%40r:p%3Ass@127.0.0.1");
  ASSERT_TRUE(escaped.credentials);
  EXPECT_EQ(escaped.credentials->username, "us%40r");
  EXPECT_EQ(escaped.credentials->password, "p%3Ass");
}

TEST(ProxyUrl, Failures) {
  struct Case {
    const char* text;
    ProxyErrorKind kind;
    const char* display;
  };
  const Case cases[] = {
      {"ftp://proxy-a", ProxyErrorKind::UrlBadScheme, "The url is error: ftp"},
      {"proxy-a:3128", ProxyErrorKind::UrlBadScheme, "The url is error: proxy-a:3128"},
      {"localhost:1080", ProxyErrorKind::UrlBadScheme, "The url is error: localhost:1080"},
      {"user:secret@proxy-a:3128", ProxyErrorKind::UrlBadScheme,
       "The url is error: user:***@proxy-a:3128"},
      {"socks5://no-such-host.invalid", ProxyErrorKind::IoError, nullptr},
      // not a URL, and with "socks5://" in front a host "http" that does not resolve
      {"http://proxy-a:70000", ProxyErrorKind::IoError, nullptr},
      {"socks5://[::1", ProxyErrorKind::UrlParseScheme, nullptr},
      {"", ProxyErrorKind::UrlBadScheme, "The url is error: socks5://"},
  };
  for (const Case& c : cases) {
    auto parsed = proxy::parse_proxy_url(c.text, 1);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().kind, c.kind) << c.text << ": " << display(parsed.error());
    if (c.display) {
      EXPECT_EQ(display(parsed.error()), c.display);
    }
  }
}

TEST(ProxyUrl, SocksHostNameGoesToTheResolver) {
  const auto at = [](const char* address) {
    return boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(address), 1);
  };
  const tcp::Endpoints two{at("192.0.2.8"), at("192.0.2.9")};
  struct Case {
    const char* text;
    tcp::LookUp answer;
    const char* asked;  // host:port, "" when the resolver must not be asked
    const char* outcome;  // the first address, or the error's display text
  };
  const Case cases[] = {
      {"socks5://proxy-a:1090", two, "proxy-a:1090", "192.0.2.8:1"},
      {"proxy-b", two, "proxy-b:1080", "192.0.2.8:1"},
      {"socks5://proxy-a", bytes_codec::IoError{bytes_codec::IoErrorKind::Os, "lookup refused", {}},
       "proxy-a:1080", "IO Error: lookup refused"},
      {"socks5://proxy-a", tcp::Endpoints{}, "proxy-a:1080", "The url parse error: empty host"},
      {"socks5://192.0.2.1:7", tcp::Endpoints{}, "", "192.0.2.1:7"},
      {"socks5://[2001:db8::2]", tcp::Endpoints{}, "", "[2001:db8::2]:1080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> asked;
    const tcp::NameResolver resolver = [&](const std::string& host, std::uint16_t port) {
      asked.push_back(host + ":" + std::to_string(port));
      return c.answer;
    };
    auto parsed = proxy::parse_proxy_url(c.text, 5000, resolver);
    EXPECT_EQ(parsed ? proxy::proxy_host_port(*parsed) : display(parsed.error()), c.outcome);
    EXPECT_EQ(asked, *c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
  }
}

TEST(ProxyUrl, ResolverThatNeverAnswersFailsAtTheTimeOut) {
  using namespace std::chrono;
  // The resolver hangs until the test ends (at most a minute, so that nothing outlives it long).
  auto release = std::make_shared<std::promise<void>>();
  const std::shared_future<void> released = release->get_future().share();
  const tcp::NameResolver never_answers = [released](const std::string&, std::uint16_t) {
    released.wait_for(minutes(1));
    return tcp::LookUp(tcp::Endpoints{});
  };
  const auto start = steady_clock::now();
  auto parsed = proxy::parse_proxy_url("socks5://proxy-a", 300, never_answers);
  const auto waited = steady_clock::now() - start;
  release->set_value();
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind, ProxyErrorKind::IoError);
  EXPECT_TRUE(stream::is_timeout(parsed.error().io)) << display(parsed.error());
  EXPECT_EQ(display(parsed.error()), "IO Error: deadline has elapsed");
  EXPECT_GE(waited, milliseconds(300));
  EXPECT_LT(waited, seconds(5));
}

TEST(ProxyUrl, DeadResolversHoldABoundedNumberOfThreads) {
  using namespace std::chrono;
  std::atomic<int> asked{0};
  const tcp::NameResolver answers = [&asked](const std::string&, std::uint16_t) {
    ++asked;
    return tcp::LookUp(tcp::Endpoints{});
  };
  // Look-ups of earlier tests may still be ending: every thread must be free again.
  const auto free_again = [] {
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
      if (tcp::look_ups_running() == 0) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  };
  ASSERT_TRUE(free_again());

  auto release = std::make_shared<std::promise<void>>();
  const std::shared_future<void> released = release->get_future().share();
  const tcp::NameResolver never_answers = [released](const std::string&, std::uint16_t) {
    released.wait_for(minutes(1));
    return tcp::LookUp(tcp::Endpoints{});
  };
  for (int i = 0; i < tcp::kMaxLookUpThreads; ++i) {
    const auto timed_out = tcp::resolve_within(never_answers, "h", 1, 20);
    ASSERT_FALSE(timed_out);
    EXPECT_TRUE(stream::is_timeout(timed_out.error())) << i;
  }
  asked = 0;
  const auto refused = tcp::resolve_within(answers, "h", 1, 1000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, tcp::kTooManyLookUps);
  EXPECT_EQ(asked, 0);
  release->set_value();
  EXPECT_TRUE(free_again());
}

TEST(ProxyUrl, PasswordMasking) {
  EXPECT_EQ(proxy::mask_url_password("http://u:p@h:1/x@y"), "http://u:***@h:1/x@y");
  EXPECT_EQ(proxy::mask_url_password("http://a@b:c@h"), "http://a@b:***@h");
  EXPECT_EQ(proxy::mask_url_password("http://u@h"), "http://u@h");
  EXPECT_EQ(proxy::mask_url_password("http://h/a:b@c"), "http://h/a:b@c");
}

TEST(ProxyAddress, ResolveHostPort) {
  struct Case {
    const char* address;
    const char* endpoint;
  };
  const Case cases[] = {
      {"[::1]:3128", "[::1]:3128"},
      {"[::1]", "[::1]:80"},
      {"localhost:abc", "127.0.0.1:80"},
      {"localhost:+8080", "127.0.0.1:8080"},
      {"127.0.0.1:70000", "127.0.0.1:80"},
  };
  for (const Case& c : cases) {
    const auto resolved = socket_client::resolve_host_port(c.address, 80);
    ASSERT_TRUE(resolved) << c.address;
    EXPECT_EQ(proxy::endpoint_text(*resolved), c.endpoint) << c.address;
  }
  const auto unknown = socket_client::resolve_host_port("no-such-host.invalid", 80);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, ProxyErrorKind::IoError);
  const auto https = socket_client::resolve_address(parse("https://[::1]"));
  ASSERT_TRUE(https);
  EXPECT_EQ(https->port(), 443);
}

TEST(ProxyError, DisplayAndDebug) {
  using proxy::ProxyConnectError;
  const auto code = ProxyConnectError::with_number(ProxyErrorKind::HttpCode200, 407);
  EXPECT_EQ(display(code), "The HTTP code is not equal 200: 407");
  EXPECT_EQ(debug_string(code), "HttpCode200(407)");
  const auto eof = ProxyConnectError::plain(ProxyErrorKind::EndOfFile);
  EXPECT_EQ(display(eof), "The end of file is reached");
  EXPECT_EQ(debug_string(eof), "EndOfFile");
  const auto header =
      ProxyConnectError::with_number(ProxyErrorKind::MaximumResponseHeaderLengthExceeded, 4097);
  EXPECT_EQ(display(header), "The maximum response header length is exceeded: 4097");
  const auto resolution =
      ProxyConnectError::with_text(ProxyErrorKind::AddressResolutionFailed, "invalid dns name");
  EXPECT_EQ(display(resolution), "The proxy address resolution failed: invalid dns name");
  EXPECT_EQ(to_io_error(resolution).text, display(resolution));
  EXPECT_EQ(display(ProxyConnectError::io_error({bytes_codec::IoErrorKind::Other, "boom", {}})),
            "IO Error: boom");
  EXPECT_EQ(static_cast<int>(ProxyErrorKind::NativeTlsError), 10);
}

}  // namespace
}  // namespace tov_common
