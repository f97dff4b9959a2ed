// norvane-account-server --port P --seed FILE [--cert FILE --key FILE]: the local account server as a program,
// serving until it is ended by a signal, then printing how many requests it served. The seed's "answers" make
// a route answer as a bad server would: [{"method", "path", "status" (200), "content_type" ("application/json"),
// "body": text or a list of texts and {"repeat": text, "times": n}, "times": n (0: every request)}].
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "account_server.h"
#include "address_book_server.h"

namespace {

// The body of an answer: a text, or the list of its parts, a part repeated as {"repeat", "times"}.
std::string bodyOf(const nlohmann::json& body) {
  if (body.is_string()) return body.get<std::string>();
  std::string out;
  for (const nlohmann::json& part : body) {
    if (part.is_string()) {
      out += part.get<std::string>();
    } else {
      const std::string repeated = part.value("repeat", std::string());
      for (long long i = 0; i < part.value("times", 0LL); ++i) out += repeated;
    }
  }
  return out;
}

void scriptAnswers(account_test::LocalHttpServer& http, const nlohmann::json& answers) {
  for (const nlohmann::json& answer : answers) {
    account_test::HttpReply reply;
    reply.status = answer.value("status", 200);
    reply.contentType = answer.value("content_type", std::string("application/json"));
    reply.body = bodyOf(answer.value("body", nlohmann::json("")));
    const std::string method = answer.value("method", std::string("GET"));
    const std::string path = answer.value("path", std::string());
    const int times = answer.value("times", 0);
    if (times == 0) {
      http.route(method, path, [reply](const account_test::HttpRequest&) { return reply; });
    } else {
      http.scriptNext(method, path, std::vector<account_test::HttpReply>(static_cast<size_t>(times), reply));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned short port = 0;
  std::string seedFile, cert, key;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--port") {
      port = static_cast<unsigned short>(std::stoi(value));
    } else if (option == "--seed") {
      seedFile = value;
    } else if (option == "--cert") {
      cert = value;
    } else if (option == "--key") {
      key = value;
    } else {
      std::cerr << "usage: norvane-account-server --port P --seed FILE [--cert FILE --key FILE]\n";
      return 2;
    }
  }
  nlohmann::json seed = nlohmann::json::object();
  if (!seedFile.empty()) {
    std::ifstream in(seedFile);
    seed = nlohmann::json::parse(in, nullptr, false);
    if (!seed.is_object()) {
      std::cerr << "norvane-account-server: the seed file is not a JSON object: " << seedFile << "\n";
      return 2;
    }
  }
  // The count is printed after the reader of the address may have gone.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server's threads inherit the mask
  std::optional<account_test::TlsFiles> tls;
  if (!cert.empty()) tls = account_test::TlsFiles{cert, key};
  account_test::AccountServer server(tls, port);
  server.seed(seed);
  account_test::AddressBookServer books(server);
  books.seed(seed);
  if (auto answers = seed.find("answers"); answers != seed.end() && answers->is_array()) scriptAnswers(server.http(), *answers);
  std::cout << server.url() << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  const size_t served = server.http().log().size();
  server.http().stop();
  std::cout << "served " << served << " requests" << std::endl;
  return 0;
}
