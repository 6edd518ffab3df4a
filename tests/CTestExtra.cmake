# Extra CTest registrations: page tests, smoke tests and script tests.

# Pages: Vitest for page logic (happy-dom), Playwright flows in headless Chromium against calderix-headless.
find_program(CALDERIX_NODE node)
if(CALDERIX_NODE)
  add_test(NAME pages_vitest
    COMMAND ${CALDERIX_NODE} node_modules/vitest/vitest.mjs run --config web/vite.config.ts
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  # Nearly a minute on two cores: it starts early rather than after the short tests.
  set_tests_properties(pages_vitest PROPERTIES LABELS pages TIMEOUT 300 COST 5000)

  if(TARGET calderix-headless)
    set(_calderix_headless $<TARGET_FILE:calderix-headless>)
  else()
    set(_calderix_headless "")
  endif()
  # The flows run as eight entries of flow files balanced by their recorded cost
  # (tests/pages/shard_costs.json), each under its own limit. A flow spends much of its time waiting
  # on the page or the host, so each entry takes one slot; they start first, being the longest
  # entries, and run beside the other tests.
  set(_page_shards 8)
  foreach(_shard RANGE 1 ${_page_shards})
    add_test(NAME pages_playwright_${_shard}
      COMMAND ${CALDERIX_NODE} tests/pages/run.mjs --headless "${_calderix_headless}" --shard ${_shard}/${_page_shards}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    # 77: the headless host or Chromium is missing, so the flows are skipped.
    set_tests_properties(pages_playwright_${_shard} PROPERTIES LABELS pages TIMEOUT 900 SKIP_RETURN_CODE 77 COST 10000)
  endforeach()
  # Every flow file is in one of those entries, and no entry is estimated far above the others.
  add_test(NAME pages_shards_balanced
    COMMAND ${CALDERIX_NODE} tests/pages/shards.mjs ${_page_shards}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(pages_shards_balanced PROPERTIES LABELS "unit;pages" TIMEOUT 60)
  # The runner over flows that skip in each way: printed, logged, counted, and failing CI unless allowed.
  add_test(NAME pages_runner_skips
    COMMAND ${CALDERIX_NODE} tests/tools/page_runner_skips.mjs "${_calderix_headless}"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(pages_runner_skips PROPERTIES LABELS pages TIMEOUT 120 SKIP_RETURN_CODE 77)
  # No host a flow started outlives the runner, however the runner ends.
  add_test(NAME pages_hosts_end
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/smoke/page_hosts_end.sh "${_calderix_headless}" ${CALDERIX_NODE})
  set_tests_properties(pages_hosts_end PROPERTIES LABELS pages TIMEOUT 300 SKIP_RETURN_CODE 77)
  # The host with few descriptors and a crowd of connections that never finish a request.
  add_test(NAME headless_host_crowded
    COMMAND ${CALDERIX_NODE} tests/shell/loopback_host_crowded.mjs "${_calderix_headless}"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(headless_host_crowded PROPERTIES LABELS integration TIMEOUT 180 SKIP_RETURN_CODE 77)
  # The same with fewer descriptors than the waiting connections would take: accepts fail.
  add_test(NAME headless_host_out_of_descriptors
    COMMAND ${CALDERIX_NODE} tests/shell/loopback_host_crowded.mjs "${_calderix_headless}" 60
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(headless_host_out_of_descriptors PROPERTIES LABELS integration TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()

# The generated command table, allow list and pages' list of names match commands.table.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME command_table_generated
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/gen_commands.py --check)
  set_tests_properties(command_table_generated PROPERTIES LABELS unit)
  # Test files are compiled several to a unit: no `using namespace` at file scope in one of them
  # reaches the files after it.
  add_test(NAME test_files_scope_using
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/tools/file_scope_using.py ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME test_files_scope_using_check
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/tools/file_scope_using_test.py)
  set_tests_properties(test_files_scope_using test_files_scope_using_check PROPERTIES LABELS unit)
endif()

# Smoke: the real GTK window under Xvfb, and the single-instance hand-over under a D-Bus session.
if(TARGET calderix)
  find_program(CALDERIX_XVFB_RUN xvfb-run)
  find_program(CALDERIX_DBUS_RUN_SESSION dbus-run-session)
  if(CALDERIX_XVFB_RUN)
    # The window's EC2 and ECS pages list the resources of the fake endpoint, which runs on Node.
    add_test(NAME smoke_window
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/smoke/window.sh $<TARGET_FILE:calderix> ${CALDERIX_NODE})
    set_tests_properties(smoke_window PROPERTIES LABELS smoke TIMEOUT 180)
    # Uploads by path: a file chosen in the window's dialog and a folder dropped on the window.
    add_test(NAME smoke_window_uploads
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/smoke/window_uploads.sh $<TARGET_FILE:calderix> ${CALDERIX_NODE})
    set_tests_properties(smoke_window_uploads PROPERTIES LABELS smoke TIMEOUT 180)
    # A long day in the window: about three minutes, CALDERIX_LONG_DAY=600 makes it ten.
    add_test(NAME smoke_long_day
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/smoke/long_day.sh $<TARGET_FILE:calderix> ${CALDERIX_NODE})
    # It waits most of its three minutes, so it starts first and its waiting overlaps the rest
    # rather than ending the run.
    set_tests_properties(smoke_long_day PROPERTIES LABELS smoke TIMEOUT 900 COST 20000)
  endif()
  if(CALDERIX_XVFB_RUN AND CALDERIX_DBUS_RUN_SESSION)
    add_test(NAME smoke_single_instance
      COMMAND ${CALDERIX_DBUS_RUN_SESSION} -- ${CALDERIX_XVFB_RUN} -a
              bash ${PROJECT_SOURCE_DIR}/tests/smoke/single_instance.sh $<TARGET_FILE:calderix>)
    set_tests_properties(smoke_single_instance PROPERTIES LABELS smoke TIMEOUT 180)
    # `calderix --quit` from another start ends the running program, as Ctrl+Q in its window does.
    add_test(NAME smoke_quit_from_another_start
      COMMAND ${CALDERIX_DBUS_RUN_SESSION} -- ${CALDERIX_XVFB_RUN} -a
              bash ${PROJECT_SOURCE_DIR}/tests/smoke/single_instance.sh $<TARGET_FILE:calderix> quit)
    set_tests_properties(smoke_quit_from_another_start PROPERTIES LABELS smoke TIMEOUT 180)
    # The same through xdg-open and the app's desktop file, as a browser hands over a link.
    find_program(CALDERIX_XDG_OPEN xdg-open)
    if(CALDERIX_XDG_OPEN)
      add_test(NAME smoke_xdg_open_link
        COMMAND ${CALDERIX_DBUS_RUN_SESSION} -- ${CALDERIX_XVFB_RUN} -a
                bash ${PROJECT_SOURCE_DIR}/tests/smoke/single_instance.sh $<TARGET_FILE:calderix> xdg-open)
      set_tests_properties(smoke_xdg_open_link PROPERTIES LABELS smoke TIMEOUT 180)
    endif()
  endif()
endif()

# The menu-bar item over D-Bus: a private session bus with a fake StatusNotifier watcher and
# Xvfb; reads the menu and quits the program through it. Skipped (77) until calderix is built.
find_program(CALDERIX_DBUS_RUN_SESSION dbus-run-session)
find_program(CALDERIX_XVFB_RUN xvfb-run)
if(CALDERIX_DBUS_RUN_SESSION AND CALDERIX_XVFB_RUN AND EXISTS /usr/bin/python3)
  if(TARGET calderix)
    set(_calderix_gtk $<TARGET_FILE:calderix>)
  else()
    set(_calderix_gtk "")
  endif()
  add_test(NAME tray_dbus
    COMMAND ${CALDERIX_DBUS_RUN_SESSION} -- ${CALDERIX_XVFB_RUN} -a /usr/bin/python3
            ${PROJECT_SOURCE_DIR}/tests/smoke/tray_dbus.py "${_calderix_gtk}")
  set_tests_properties(tray_dbus PROPERTIES LABELS integration TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()

# Desktop notifications: our libnotify layer talking to python-dbusmock's notification daemon on a
# private session bus (the test starts the daemon itself).
if(CALDERIX_WITH_GTK AND CALDERIX_DBUS_RUN_SESSION AND EXISTS /usr/bin/python3)
  add_executable(desktop_notifier_dbus shell/gtk/desktop_notifier_dbus.cpp ${PROJECT_SOURCE_DIR}/src/shell/gtk/desktop_notifier.cpp)
  target_link_libraries(desktop_notifier_dbus PRIVATE calderix_core calderix_testing GTest::gtest PkgConfig::LIBNOTIFY)
  target_precompile_headers(desktop_notifier_dbus REUSE_FROM calderix_testing)
  add_test(NAME desktop_notifier_dbus COMMAND ${CALDERIX_DBUS_RUN_SESSION} -- $<TARGET_FILE:desktop_notifier_dbus>)
  set_tests_properties(desktop_notifier_dbus PROPERTIES LABELS integration TIMEOUT 120)
endif()

# calderix-headless --invoke prints one command's answer.
if(TARGET calderix-headless)
  add_test(NAME headless_invoke COMMAND bash ${PROJECT_SOURCE_DIR}/tests/smoke/headless_invoke.sh $<TARGET_FILE:calderix-headless>)
  set_tests_properties(headless_invoke PROPERTIES LABELS unit TIMEOUT 60)
  add_test(NAME headless_signals COMMAND bash ${PROJECT_SOURCE_DIR}/tests/smoke/headless_signals.sh $<TARGET_FILE:calderix-headless>)
  set_tests_properties(headless_signals PROPERTIES LABELS unit TIMEOUT 60)
  add_test(NAME headless_secrets COMMAND bash ${PROJECT_SOURCE_DIR}/tests/smoke/headless_secrets.sh $<TARGET_FILE:calderix-headless>)
  set_tests_properties(headless_secrets PROPERTIES LABELS unit TIMEOUT 60)
  add_test(NAME headless_folders COMMAND bash ${PROJECT_SOURCE_DIR}/tests/smoke/headless_folders.sh $<TARGET_FILE:calderix-headless>)
  set_tests_properties(headless_folders PROPERTIES LABELS unit TIMEOUT 60)
  add_test(NAME headless_full_disk COMMAND bash ${PROJECT_SOURCE_DIR}/tests/smoke/headless_full_disk.sh $<TARGET_FILE:calderix-headless>)
  set_tests_properties(headless_full_disk PROPERTIES LABELS unit TIMEOUT 60 SKIP_RETURN_CODE 77)
endif()

# CI cannot go green over a peer that did not start: stand-ins for node and PostgreSQL that fail,
# and the skip summary of tools/test.sh over a small result file (tests/tools/ci_peers_check.sh).
if(TARGET itest_ec2 AND Python3_Interpreter_FOUND)
  add_test(NAME ci_peers_check
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/ci_peers_check.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:itest_ec2>)
  set_tests_properties(ci_peers_check PROPERTIES LABELS unit TIMEOUT 120)
endif()

# The build and test scripts: the compile jobs a build takes, and the last line of tools/test.sh.
add_test(NAME build_jobs COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/build_jobs.sh ${PROJECT_SOURCE_DIR})
add_test(NAME test_sh_timings COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/test_sh_timings.sh ${PROJECT_SOURCE_DIR})
add_test(NAME test_leftovers COMMAND bash ${PROJECT_SOURCE_DIR}/tests/tools/test_leftovers.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(build_jobs test_sh_timings test_leftovers PROPERTIES LABELS unit TIMEOUT 60)

# The login item ticked after an upgrade replaced the running program's file.
find_program(CALDERIX_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(CALDERIX_DESKTOP_FILE_VALIDATE)
  add_executable(login_item_probe desktop/login_item_probe.cpp)
  target_link_libraries(login_item_probe PRIVATE calderix_core)
  add_test(NAME login_item_upgrade COMMAND bash ${PROJECT_SOURCE_DIR}/tests/desktop/login_item_upgrade.sh $<TARGET_FILE:login_item_probe>)
  set_tests_properties(login_item_upgrade PROPERTIES LABELS unit TIMEOUT 60)
endif()
