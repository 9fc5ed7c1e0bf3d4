// Who the web view answers. A page of another site can reach a server on
// this machine through the user's own browser: by a name that a name server
// points here (DNS rebinding), or by sending forms to it. And any account of
// the machine can connect to a port. So every request must name this
// server (its Host header: a loopback name or address, the address it is
// bound to, or a name given with --allow-host), and carry the secret that
// `serve` made at start and printed in its URL: in a cookie that the first
// visit of that URL sets (HttpOnly, SameSite=Strict, so that scripts and
// other sites' pages never see or send it), or in an Authorization header
// ("Bearer TOKEN") for programs.
#ifndef VELQUIN_TOOL_SERVE_ACCESS_H
#define VELQUIN_TOOL_SERVE_ACCESS_H

#include <httplib.h>

#include <string>
#include <vector>

namespace velquin::tool {

// A new secret: 32 bytes of the kernel's randomness as 64 hexadecimal
// digits. Throws ToolError when the kernel gives none.
std::string newAccessToken();

class ServeAccess {
 public:
  // `token` empty: no secret is asked for (--no-token, loopback only).
  // `boundAddress` is what the server listens on; `allowedHosts` the names
  // and addresses of --allow-host.
  ServeAccess(std::string token, const std::string &boundAddress, const std::vector<std::string> &allowedHosts, int port);

  enum class Verdict {
    kServe,       // go on with the request
    kWrongHost,   // 421: the Host header names another server
    kNoToken,     // 401: the secret is missing or wrong
    kTokenInUrl,  // 303 set: the cookie is set, and the URL without the token
  };
  // Judges `request`; for kTokenInUrl, kWrongHost and kNoToken it has
  // filled `response` in already.
  Verdict admit(const httplib::Request &request, httplib::Response &response) const;

  // The query text to append to a URL that is to be opened: "?token=..."
  // or empty.
  std::string urlQuery() const;
  bool hostAllowed(const std::string &hostHeader) const;

 private:
  bool tokenMatches(const std::string &given) const;
  std::string token_;
  std::string cookieName_;
  std::vector<std::string> hosts_;
};

// The name of a Host header, without its port, in lower case ("[::1]:80"
// gives "::1"); empty when the header is not a host and port.
std::string hostName(const std::string &hostHeader);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_SERVE_ACCESS_H
