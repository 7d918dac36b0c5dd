/*
 * Makes a small set of keys and certificates by running openssl through the shell, and remembers
 * whether every step worked. Each signed certificate is built from a key and a request, then
 * signed with the files of a CA already in the directory, so both CAs are made first. The first
 * failure ends the chain.
 */
#include "security/test_certificates.h"

#include <cstdlib>
#include <fstream>

namespace security_test {
namespace {

bool run(const std::string &command)
{
    // The shell splits the command at spaces and nothing here is quoted, so directories and names
    // must hold no spaces or shell characters.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool makeCa(const std::string &dir, const std::string &name)
{
    return run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " + dir + "/" +
               name + ".key -out " + dir + "/" + name + ".pem");
}

// A key and a certificate `name` signed by the CA `ca`, with `extensions`.
bool makeSigned(const std::string &dir, const std::string &name, const std::string &ca,
                const std::string &extensions)
{
    std::string ext = dir + "/" + name + ".ext";
    // The stream closes at once, so openssl finds the extensions complete when it signs.
    std::ofstream(ext) << extensions;
    return run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + dir + "/" + name +
               ".key -out " + dir + "/" + name + ".csr") &&
           run("openssl x509 -req -days 2 -in " + dir + "/" + name + ".csr -CA " + dir + "/" + ca + ".pem -CAkey " +
               dir + "/" + ca + ".key -CAcreateserial -extfile " + ext + " -out " + dir + "/" + name + ".pem");
}

} // namespace

TestCertificates::TestCertificates(const std::string &dir) : dir_(dir)
{
    const std::string client = "extendedKeyUsage=clientAuth\n";
    made_ = makeCa(dir, "ca") && makeCa(dir, "other-ca") &&
            makeSigned(dir, "server", "ca",
                       "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n") &&
            makeSigned(dir, "client", "ca", client) && makeSigned(dir, "stranger", "other-ca", client);
}

} // namespace security_test
