# The scripted supporter's steps that move things to the customer: a file into his
# file-transfer folder, text onto his clipboard, and the recording of his screen.
set(steps_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(scripted_supporter_steps STATIC
            ${steps_dir}/src/FileSending.cpp ${steps_dir}/src/FileSending.h
            ${steps_dir}/src/RemoteClipboardText.cpp ${steps_dir}/src/RemoteClipboardText.h
            ${steps_dir}/src/SessionRecordingControl.cpp ${steps_dir}/src/SessionRecordingControl.h
            ${steps_dir}/src/StepReport.h)
target_include_directories(scripted_supporter_steps PUBLIC ${steps_dir}/src)
target_link_libraries(scripted_supporter_steps PUBLIC service_layer Qt5::Gui)

# The recording over loopback against a sharing computer of the tests; the movie is read back
# by the recordings' independent reader.
add_executable(scripted_supporter_recording_test ${steps_dir}/tests/session_recording_control_test.cpp)
set_source_files_properties(${steps_dir}/tests/session_recording_control_test.cpp PROPERTIES COMPILE_DEFINITIONS
  MELKO_SWF_CHECK="${PROJECT_SOURCE_DIR}/libs/service_layer/tests/support/swf_recording_check.py")
target_link_libraries(scripted_supporter_recording_test PRIVATE scripted_supporter_steps
                      "$<LINK_LIBRARY:WHOLE_ARCHIVE,service_layer_test_support>" GTest::gtest_main)
melko_add_test_suites(scripted_supporter_recording_test)

# The file and the clipboard text reach a customer of the test connection server: his SFTP
# server program and his VNC server program on an X display of the test's own, each published
# through his server connection, the supporter on a server connection of his own.
add_executable(scripted_supporter_steps_e2e ${steps_dir}/tests/file_sending_e2e.cpp
               ${steps_dir}/tests/remote_clipboard_text_e2e.cpp ${steps_dir}/tests/gui_environment.cpp)
set_source_files_properties(${steps_dir}/tests/file_sending_e2e.cpp PROPERTIES COMPILE_DEFINITIONS
  "MELKO_WATCHRUN_PATH=\"$<TARGET_FILE:watchrun>\";MELKO_DROPBEAR_PATH=\"$<TARGET_FILE:dropbear>\"")
set_source_files_properties(${steps_dir}/tests/remote_clipboard_text_e2e.cpp PROPERTIES COMPILE_DEFINITIONS
  "MELKO_WATCHRUN_PATH=\"$<TARGET_FILE:watchrun>\";MELKO_QUVVNCSERVER_PATH=\"$<TARGET_FILE:quvvncserver>\"")
target_link_libraries(scripted_supporter_steps_e2e PRIVATE scripted_supporter_steps service_layer_e2e_support
                      service_layer_server_connection_rig GTest::gtest_main)
add_dependencies(scripted_supporter_steps_e2e watchrun dropbear quvvncserver)
melko_add_connection_server_test(supporter_steps.send_file scripted_supporter_steps_e2e "FileSendingE2E.*" 240)
melko_add_connection_server_test(supporter_steps.clipboard scripted_supporter_steps_e2e "RemoteClipboardTextE2E.*" 240)
