// The page's files (share/serve/), built into the program so nothing is read
// or fetched at run time.
#pragma once

#include <string>
#include <string_view>

namespace serve {

// The bytes of the file of that name (page.html, user.html, login.html,
// page.css, page.js); empty for another name.
const std::string& Asset(std::string_view name);

}  // namespace serve
