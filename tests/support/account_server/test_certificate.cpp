/*
 * Runs openssl in a child process to write a key and a self-signed certificate, and returns their
 * paths once it has ended well.
 */
#include "test_certificate.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace account_test {

TlsFiles makeTestCertificate(const std::string& folder, const std::string& name) {
  TlsFiles files{folder + "/" + name + ".crt", folder + "/" + name + ".key"};
  std::vector<std::string> args = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                   "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                   "subjectAltName=IP:127.0.0.1", "-keyout", files.privateKey, "-out", files.certificate};
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The pointers refer to the strings in args, which stay in place until execvp replaces the
    // process.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (FILE* quiet = freopen("/dev/null", "w", stderr)) (void)quiet;
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stream buffers copied from
    // the parent, and 127 fails the check below.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("openssl could not make the test certificate");
  }
  return files;
}

}  // namespace account_test
