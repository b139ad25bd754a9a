# The environment of one test: VARDECK_TEST_ENVIRONMENT, and a home, XDG
# folders and a temporary folder of its own in the build tree, so that
# nothing a test runs (the program, the modem component's log, Qt, fontconfig)
# falls back to the user's folders. VARDECK_TEST_HOME names the test's folder,
# which the suite's own check compares the others with.
function(vardeck_test_environment out_var test_name)
    set(home ${CMAKE_BINARY_DIR}/test-home/${test_name})
    foreach(folder home config data cache state tmp)
        file(MAKE_DIRECTORY ${home}/${folder})
    endforeach()
    set(${out_var} "${VARDECK_TEST_ENVIRONMENT};VARDECK_TEST_HOME=${home};HOME=${home}/home;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_STATE_HOME=${home}/state;TMPDIR=${home}/tmp" PARENT_SCOPE)
endfunction()

# One static library per layer folder. Sources are picked up from the folder
# itself; every tests/tst_*.cpp becomes one QTest executable, and the other
# sources in tests/ form a support library shared by that layer's tests.
#
# A layer links what it uses: QT and DEPS are what its headers include too
# (PUBLIC), PRIVATE_DEPS what only its sources include. Which layer may
# include which is written once, in cmake/layers.txt, and checked by the
# layers test over every #include of src/.
function(vardeck_layer name)
    cmake_parse_arguments(ARG "" "" "QT;DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
                                        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "/tests/")
    set(scope PUBLIC)
    if(sources)
        # moc must look again when a header joins the folder, and the glob
        # alone does not make an existing build rerun it: a header listing the
        # sources changes with the list, and moc depends on every header it
        # scanned.
        string(REPLACE ";" "\n// " listing "${sources}")
        file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.h CONTENT "// ${listing}\n")
        add_library(${name} STATIC ${sources} ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.h)
    else()
        # A layer that holds nothing yet still takes its place in the chain.
        add_library(${name} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(${name} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/..)
    foreach(component IN LISTS ARG_QT)
        target_link_libraries(${name} ${scope} Qt6::${component})
    endforeach()
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
    if(ARG_PRIVATE_DEPS)
        target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
    endif()
    if(VARDECK_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
        # A layer's tests reach its inner parts too.
        vardeck_layer_tests(${name} "${ARG_PRIVATE_DEPS};${ARG_TEST_DEPS}")
    endif()
endfunction()

# test_deps: libraries every test of the layer links besides the layer and the
# shared test support, such as another layer's test support (the fake modem).
function(vardeck_layer_tests name test_deps)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
    file(GLOB support CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(FILTER support EXCLUDE REGEX "/tst_[^/]*\\.cpp$")
    set(support_lib "")
    if(support)
        set(support_lib ${name}_testsupport)
        # As for the layer: a header listing the files, so moc looks again
        # when one joins the folder (a new fixture with Q_OBJECT).
        string(REPLACE ";" "\n// " listing "${support}")
        file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${support_lib}_sources.h CONTENT "// ${listing}\n")
        add_library(${support_lib} STATIC ${support} ${CMAKE_CURRENT_BINARY_DIR}/${support_lib}_sources.h)
        target_include_directories(${support_lib} PUBLIC ${dir})
        target_link_libraries(${support_lib} PUBLIC ${name} ${test_deps} testsupport Qt6::Test)
    endif()
    foreach(test_source IN LISTS tests)
        get_filename_component(test_name ${test_source} NAME_WE)
        add_executable(${test_name} ${test_source})
        target_link_libraries(${test_name} PRIVATE ${name} ${support_lib} ${test_deps} testsupport Qt6::Test)
        target_compile_definitions(${test_name} PRIVATE
            VARDECK_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
            VARDECK_TEST_DATA_DIR="${dir}/data")
        set_target_properties(${test_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VARDECK_TEST_OUTPUT_DIRECTORY})
        add_test(NAME ${name}.${test_name} COMMAND ${test_name})
        # The modem component's log (on by default in the program) goes to
        # the user's state folder, the settings to the user's config folder:
        # each test gets folders of its own instead.
        vardeck_test_environment(environment ${test_name})
        set_tests_properties(${name}.${test_name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
    endforeach()
endfunction()
