# Checks the build settings that reach the capability and the program. Included by
# BuildSettings.cmake; also runs alone as a script (cmake -DOVRIN_...=... -P this file), which is
# how its tests try values without configuring a whole build.
if(NOT OVRIN_APP_IDENTIFIER MATCHES "\\.${OVRIN_SLUG}$")
  message(FATAL_ERROR "OVRIN_APP_IDENTIFIER must end with the slug '${OVRIN_SLUG}'")
endif()
if(OVRIN_WEB_HOST MATCHES "[:/]")
  message(FATAL_ERROR "OVRIN_WEB_HOST is a bare host: no scheme, port or path")
endif()
# The sibling origin admits pages to every command of the capability: only an https origin on
# a sub-domain of the maker's domain, with no port, path or anything else.
string(REPLACE "." "\\." _ovrin_maker_domain_re "${OVRIN_MAKER_DOMAIN}")
if(NOT OVRIN_SIBLING_SERVICE_ORIGIN MATCHES "^https://([a-z0-9]([a-z0-9-]*[a-z0-9])?\\.)+${_ovrin_maker_domain_re}$")
  message(FATAL_ERROR "OVRIN_SIBLING_SERVICE_ORIGIN must be https:// and a host under "
                      "OVRIN_MAKER_DOMAIN (${OVRIN_MAKER_DOMAIN}), nothing else: "
                      "'${OVRIN_SIBLING_SERVICE_ORIGIN}'")
endif()
