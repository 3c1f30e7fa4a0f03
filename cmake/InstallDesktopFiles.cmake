# Runs at install time (included by an install(CODE) rule with RODENT_SOURCE_DIR,
# RODENT_BINARY_DIR, RODENT_APP_ID and RODENT_BINDIR set), so that the menu
# entry starts the program where this very install puts it, whatever --prefix
# or CMAKE_INSTALL_PREFIX says.
if(IS_ABSOLUTE "${RODENT_BINDIR}")
  set(_program "${RODENT_BINDIR}/rodent")
else()
  set(_program "${CMAKE_INSTALL_PREFIX}/${RODENT_BINDIR}/rodent")
endif()

# Exec= takes the program as one argument: plain when it holds only harmless
# characters, else in double quotes with ", `, $ and \ escaped by a backslash.
# Then the value itself is escaped as every desktop entry string is (a
# backslash is written twice) and a literal % is doubled.
if(_program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(_exec "${_program}")
else()
  string(REPLACE "\\" "\\\\" _quoted "${_program}")
  string(REPLACE "\"" "\\\"" _quoted "${_quoted}")
  string(REPLACE "`" "\\`" _quoted "${_quoted}")
  string(REPLACE "$" "\\$" _quoted "${_quoted}")
  set(_exec "\"${_quoted}\"")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
  string(REPLACE "%" "%%" _exec "${_exec}")
endif()
string(REPLACE "\\" "\\\\" _tryexec "${_program}")

file(READ "${RODENT_SOURCE_DIR}/desktop/${RODENT_APP_ID}.desktop.in" _entry)
string(REPLACE "@RODENT_DESKTOP_EXEC@" "${_exec}" _entry "${_entry}")
string(REPLACE "@RODENT_DESKTOP_TRYEXEC@" "${_tryexec}" _entry "${_entry}")
set(_out "${RODENT_BINARY_DIR}/desktop-install/${RODENT_APP_ID}.desktop")
file(WRITE "${_out}" "${_entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${_out}")
