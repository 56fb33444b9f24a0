set(OVRIN_WEB_HOST "play.ovrin.example" CACHE STRING "The platform's web host (no port)")
set(OVRIN_MAKER_DOMAIN "ovrin.example" CACHE STRING "The maker's domain")
set(OVRIN_SIBLING_SERVICE_ORIGIN "https://id.ovrin.example" CACHE STRING
    "https origin of the maker's sibling web service, under the maker's domain")
set(OVRIN_SIGNIN_STORE_SERVICE "example.ovrin.desktop-signin" CACHE STRING
    "Secret Service attribute 'service' shared by the maker's desktop apps")
set(OVRIN_APP_IDENTIFIER "example.ovrin.orbit-pad" CACHE STRING
    "Reverse-domain application identifier under the maker's domain")
set(OVRIN_PERSIAN_TITLE "اورین اوربیت" CACHE STRING "Main window title in Persian (23 bytes)")
set(OVRIN_PERSIAN_PLATFORM_NAME "اورین" CACHE STRING "Platform name in Persian (10 bytes)")

# The product's slug: the last label of the identifier, and the name of its private folders.
set(OVRIN_SLUG orbit-pad)
include(${CMAKE_CURRENT_LIST_DIR}/CheckBuildSettings.cmake)

set(OVRIN_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${OVRIN_GENERATED_INCLUDE_DIR}/ovrin/build_settings.h @ONLY)
