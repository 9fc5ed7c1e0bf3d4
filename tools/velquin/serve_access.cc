/*
 * Decides whether a web request is answered. admit first compares the Host header, reduced by
 * hostName, with loopback and the names the constructor gathered, then looks for the token in the
 * URL, a Bearer header or the server's cookie. A token in the URL is traded for the cookie by a
 * redirect, so that the browser's next requests carry it there. An empty token turns the second
 * step off. For verdicts other than kServe the response is already filled in.
 */
#include "serve_access.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include "errors.h"
#include "serve_view.h"

namespace velquin::tool {

namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr const char *kTokenParameter = "token";

std::string lowered(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Wildcard addresses accept connections to every address of the machine:
// none of them is a name of its own.
bool wildcard(const std::string &address) { return address.empty() || address == "0.0.0.0" || address == "::"; }

// The value of cookie `name` among every Cookie header of `request`.
std::string cookieValue(const httplib::Request &request, const std::string &name) {
  for (std::size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
    std::string header = request.get_header_value("Cookie", i);
    std::size_t at = 0;
    while (at < header.size()) {
      std::size_t end = header.find(';', at);
      if (end == std::string::npos) end = header.size();
      std::string pair = header.substr(at, end - at);
      at = end + 1;
      std::size_t first = pair.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      pair.erase(0, first);
      // The '=' must follow the name directly, so a search for velquin_token_80 does not pick up
      // velquin_token_8080. The first match wins.
      if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=')
        return pair.substr(name.size() + 1);
    }
  }
  return {};
}

}  // namespace

std::string newAccessToken() {
  unsigned char bytes[kTokenBytes];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
  // runs until all 32 are there. They become 64 hex digits, 0xAF as "af".
  while (got < sizeof bytes) {
    ssize_t now = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) fail(kExitFramework, "the system gives no random bytes for the web view's token");
    got += static_cast<std::size_t>(now);
  }
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

// Gives the lower-case name without port or brackets, or an empty text for a form it does not
// accept: "[::1]:8080" gives "::1", "LOCALHOST.:80" gives "localhost", and two colons without
// brackets give nothing.
std::string hostName(const std::string &hostHeader) {
  std::string name;
  if (!hostHeader.empty() && hostHeader[0] == '[') {
    std::size_t close = hostHeader.find(']');
    if (close == std::string::npos) return {};
    std::string rest = hostHeader.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return {};
    name = hostHeader.substr(1, close - 1);
  } else {
    std::size_t colon = hostHeader.find(':');
    if (colon != std::string::npos && hostHeader.find(':', colon + 1) != std::string::npos) return {};
    name = hostHeader.substr(0, colon);
  }
  // "localhost." is the same name as "localhost".
  if (!name.empty() && name.back() == '.') name.pop_back();
  return lowered(name);
}

// An allowed host may carry a port, which hostName drops. For a bare IPv6 address such as fe80::1
// hostName returns nothing, so it is stored as given, in lower case: the form that
// "[fe80::1]:8080" is reduced to.
ServeAccess::ServeAccess(std::string token, const std::string &boundAddress, const std::vector<std::string> &allowedHosts,
                         int port)
    : token_(std::move(token)), cookieName_("velquin_token_" + std::to_string(port)) {
  // Cookies are kept per host, not per port: each server's has a name of its own.
  for (const std::string &host : allowedHosts) hosts_.push_back(hostName(host).empty() ? lowered(host) : hostName(host));
  if (!wildcard(boundAddress)) hosts_.push_back(lowered(boundAddress));
}

bool ServeAccess::hostAllowed(const std::string &hostHeader) const {
  std::string name = hostName(hostHeader);
  if (name.empty()) return false;
  return isLoopback(name) || std::find(hosts_.begin(), hosts_.end(), name) != hosts_.end();
}

bool ServeAccess::tokenMatches(const std::string &given) const {
  // Compared in full whatever differs, so that the time taken tells nothing.
  if (given.size() != token_.size()) return false;
  unsigned char differs = 0;
  for (std::size_t i = 0; i < given.size(); ++i) differs |= static_cast<unsigned char>(given[i] ^ token_[i]);
  return differs == 0;
}

std::string ServeAccess::urlQuery() const {
  return token_.empty() ? "" : std::string("?") + kTokenParameter + "=" + token_;
}

ServeAccess::Verdict ServeAccess::admit(const httplib::Request &request, httplib::Response &response) const {
  if (!hostAllowed(request.get_header_value("Host"))) {
    response.status = 421;
    response.set_content("this server answers to its own names only (serve --allow-host adds one)", "text/plain");
    return Verdict::kWrongHost;
  }
  if (token_.empty()) return Verdict::kServe;
  // A token parameter settles the request alone: with a wrong value, or a method other than GET,
  // the answer is 401 even if the cookie is right.
  if (request.has_param(kTokenParameter)) {
    if (request.method == "GET" && tokenMatches(request.get_param_value(kTokenParameter))) {
      // The token leaves the address bar (and the history) at once.
      httplib::Params rest = request.params;
      // "/items?token=T&page=2" is sent on to "/items?page=2". If the token stayed in, the
      // redirect would lead back to this branch again and again.
      rest.erase(kTokenParameter);
      std::string query = httplib::detail::params_to_query_str(rest);
      // HttpOnly hides the cookie from page scripts; SameSite=Strict keeps browsers from sending
      // it with requests that other sites start.
      response.set_header("Set-Cookie", cookieName_ + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
      response.set_header("Cache-Control", "no-store");
      response.set_redirect(request.path + (query.empty() ? "" : "?" + query), 303);
      return Verdict::kTokenInUrl;
    }
  } else {
    std::string authorization = request.get_header_value("Authorization");
    const std::string bearer = "Bearer ";
    // A Bearer header takes precedence, and the cookie is not tried when it is wrong. With
    // neither, given is empty and cannot match, as the token is not empty here.
    std::string given =
        authorization.rfind(bearer, 0) == 0 ? authorization.substr(bearer.size()) : cookieValue(request, cookieName_);
    if (tokenMatches(given)) return Verdict::kServe;
  }
  response.status = 401;
  response.set_header("Cache-Control", "no-store");
  response.set_content("this view is opened through the address that `velquin serve` printed: it holds the token",
                       "text/plain; charset=utf-8");
  return Verdict::kNoToken;
}

}  // namespace velquin::tool
