# The image's build-time options (core/build_options.h), set at configure time:
#   cmake -DPCI_SERIAL_PORT_SUPPORT=1 ...        (kept in the cache, like any option)
#   cmake -DIMAGE_OPTIONS="NAME=VALUE ..."       (the named ones; every other back to its default)
#   make OPTIONS="NAME=VALUE ..."                (the second form; plain `make` is the shipped build)
# Each value is checked against the option's allowed values; a bad one stops the
# configure step with a message that names the option. The shipped build takes
# every option's default: 0, except for REMOTE_RESET_SEQUENCE, a safeguard that is
# on unless a platform turns it off.

# Name, default, smallest and largest allowed value, and what the option does.
set(IMAGE_OPTION_TABLE
  "PCI_SERIAL_PORT_SUPPORT|0|0|1|serial driver: take PCI serial controllers and PCI card ports too"
  "SERIAL_DTR_PROBE|0|0|1|serial driver: add the DTR toggle step to the unusable-port probe"
  "FLUSH_INPUT_ON_READY_TO_BOOT|0|0|1|terminal driver: drop undecoded terminal input at ReadyToBoot"
  "PcAnsiPrintableOnly|0|0|1|terminal output: PC-ANSI terminals get printable box-glyph bytes only"
  "SKIP_UNCHANGED_OUTPUT|0|0|1|terminal output: text the terminal already shows is skipped, the cursor moved past it"
  "SHORT_SERIAL_WAITS|0|0|1|fuzzing builds: a serial wait gives up after 100 polls instead of 100,000"
  "REMOTE_RESET_SEQUENCE|1|0|1|terminal input: ESC R ESC r ESC R from the line resets the machine"
  "SPCR_INTERFACE_TYPE|0|0|255|SPCR Interface Type byte (0: full 16550-compatible)"
  "SPCR_REGISTER_BIT_OFFSET|0|0|7|SPCR Base Address Register Bit Offset (within the 8-bit register)"
  "SPCR_ACCESS_SIZE|0|0|4|SPCR Base Address Access Size (0 undefined, 1 byte, 2 word, 3 dword, 4 qword)"
  "SPCR_PARITY|0|0|255|SPCR Parity byte (0: no parity)"
  "SPCR_PCI_BUS|0|0|255|SPCR PCI Bus Number"
  "SPCR_PCI_DEVICE|0|0|31|SPCR PCI Device Number"
  "SPCR_PCI_FUNCTION|0|0|7|SPCR PCI Function Number"
  "SPCR_PCI_FLAGS|0|0|255|SPCR PCI Flags (the byte widened to 32 bits)"
  "SPCR_PCI_SEGMENT|0|0|255|SPCR PCI Segment"
)
set(IMAGE_OPTION_NAMES "")
foreach(row ${IMAGE_OPTION_TABLE})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 default)
  list(GET fields 2 min)
  list(GET fields 3 max)
  list(GET fields 4 doc)
  list(APPEND IMAGE_OPTION_NAMES ${name})
  set(IMAGE_OPTION_DEFAULT_${name} ${default})
  set(IMAGE_OPTION_MIN_${name} ${min})
  set(IMAGE_OPTION_MAX_${name} ${max})
  set(IMAGE_OPTION_DOC_${name} "${doc}")
endforeach()

# Checks `value` for option `name` and leaves its decimal form in `out`.
function(image_option_value name value out)
  if(NOT DEFINED IMAGE_OPTION_MIN_${name})
    string(REPLACE ";" ", " known "${IMAGE_OPTION_NAMES}")
    message(FATAL_ERROR "Build option ${name} does not exist; the options are: ${known}")
  endif()
  set(min ${IMAGE_OPTION_MIN_${name}})
  set(max ${IMAGE_OPTION_MAX_${name}})
  if(NOT value MATCHES "^(0[xX][0-9a-fA-F]+|[0-9]+)$")
    message(FATAL_ERROR "Build option ${name}: \"${value}\" is not a number; "
      "allowed are ${min} to ${max} (${IMAGE_OPTION_DOC_${name}})")
  endif()
  math(EXPR number "${value}")
  if(number LESS min OR number GREATER max)
    message(FATAL_ERROR "Build option ${name}: ${value} is out of range; "
      "allowed are ${min} to ${max} (${IMAGE_OPTION_DOC_${name}})")
  endif()
  set(${out} ${number} PARENT_SCOPE)
endfunction()

# The configured values: IMAGE_OPTIONS (from make) names some and resets the rest;
# otherwise each option keeps what the cache holds.
if(DEFINED IMAGE_OPTIONS)
  separate_arguments(assignments UNIX_COMMAND "${IMAGE_OPTIONS}")
  foreach(name ${IMAGE_OPTION_NAMES})
    set(IMAGE_OPTION_GIVEN_${name} ${IMAGE_OPTION_DEFAULT_${name}})
  endforeach()
  foreach(assignment ${assignments})
    if(NOT assignment MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
      message(FATAL_ERROR "Build options: \"${assignment}\" is not NAME=VALUE")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(value ${CMAKE_MATCH_2})
    image_option_value(${name} "${value}" checked)
    set(IMAGE_OPTION_GIVEN_${name} "${value}")
  endforeach()
  foreach(name ${IMAGE_OPTION_NAMES})
    set(${name} "${IMAGE_OPTION_GIVEN_${name}}" CACHE STRING "${IMAGE_OPTION_DOC_${name}}" FORCE)
  endforeach()
  unset(IMAGE_OPTIONS CACHE)
endif()

# IMAGE_OPTIONS_CONFIGURED: every option as NAME=VALUE (decimal); IMAGE_OPTIONS_CHANGED:
# those that differ from the shipped build, which the firmware file's version names.
set(IMAGE_OPTIONS_CONFIGURED "")
set(IMAGE_OPTIONS_CHANGED "")
set(IMAGE_OPTIONS_ALL_DEFAULT TRUE)
foreach(name ${IMAGE_OPTION_NAMES})
  set(${name} ${IMAGE_OPTION_DEFAULT_${name}} CACHE STRING "${IMAGE_OPTION_DOC_${name}}")
  image_option_value(${name} "${${name}}" checked)
  list(APPEND IMAGE_OPTIONS_CONFIGURED "${name}=${checked}")
  if(NOT checked EQUAL IMAGE_OPTION_DEFAULT_${name})
    set(IMAGE_OPTIONS_ALL_DEFAULT FALSE)
    list(APPEND IMAGE_OPTIONS_CHANGED "${name}=${checked}")
    message(STATUS "Build option ${name} = ${checked}")
  endif()
endforeach()

# Compiles `target` with every option: the NAME=VALUE pairs given, the default for
# the rest.
# VISIBILITY is PUBLIC for libraries whose users read the options too.
function(target_image_options target visibility)
  foreach(name ${IMAGE_OPTION_NAMES})
    set(value_${name} ${IMAGE_OPTION_DEFAULT_${name}})
  endforeach()
  foreach(assignment ${ARGN})
    string(REGEX MATCH "^([^=]+)=(.*)$" matched "${assignment}")
    image_option_value(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" checked)
    set(value_${CMAKE_MATCH_1} ${checked})
  endforeach()
  set(definitions IMAGE_OPTIONS_SET)
  foreach(name ${IMAGE_OPTION_NAMES})
    list(APPEND definitions IMAGE_OPTION_${name}=${value_${name}})
  endforeach()
  target_compile_definitions(${target} ${visibility} ${definitions})
endfunction()
