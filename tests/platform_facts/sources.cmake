# The rows of the platform facts and their shared answers, built into platform_facts_test on the
# host and into e2e_platform_facts for Wine.
set(PLATFORM_FACT_SOURCES)
foreach(family IN ITEMS facts paths create_file sharing copy_move enumeration current_directory
                        registry mutexes times)
  list(APPEND PLATFORM_FACT_SOURCES ${CMAKE_SOURCE_DIR}/tests/platform_facts/${family}.cpp)
endforeach()
