// norvane-account-server --port P --seed FILE [--cert FILE --key FILE]: the local account server as a program,
// serving until it is ended by a signal.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>

#include "account_server.h"
#include "address_book_server.h"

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
  std::cout << server.url() << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  server.http().stop();
  return 0;
}
