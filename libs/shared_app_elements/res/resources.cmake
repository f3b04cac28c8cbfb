# The resource bundle "shared_app_elements", compiled into the library uncompressed: the pictures
# drawn at build time by a program of ours, and the interface's two typefaces taken from the free
# DejaVu fonts (Debian packages fonts-dejavu-core and fonts-dejavu-extra) renamed to the
# families the interface names, "Interstate-Light" and "Interstate-Bold", so that every machine
# shows the same letters.
set(sae_bundle ${CMAKE_CURRENT_BINARY_DIR}/shared_app_elements_bundle)
set(sae_cursors QX_ARROW QX_IBEAM QX_WAIT QX_CROSS QX_UPARROW QX_SIZEALL QX_APPSTARTING QX_SIZENWSE
    QX_SIZENESW QX_SIZEWE QX_SIZENS QX_SIZE QX_ICON QX_HAND QX_HELP)
set(sae_dialog_icons label_error label_warning label_question label_security label_info)
set(sae_small_pictures close_small_up close_small_down tlx_up tlx_down tlx_down_disabled tlx_disabled)

# The indicators the check-box and radio-button styles name under ":/shared/".
set(sae_style_pictures haken_up haken_down haken_disabled circle_outline_down circle_outline_disabled
    circle_up circle_down circle_disabled)

set(sae_pictures)
set(sae_qrc_res "")
foreach(name ${sae_cursors} ${sae_dialog_icons} icon.showing.mouse)
  list(APPEND sae_pictures ${sae_bundle}/${name}.png)
  string(APPEND sae_qrc_res "    <file>${name}.png</file>\n")
endforeach()
set(sae_qrc_top "")
foreach(name ${sae_small_pictures})
  list(APPEND sae_pictures ${sae_bundle}/${name}.png)
  string(APPEND sae_qrc_top "    <file>${name}.png</file>\n")
endforeach()

set(sae_style_qrc_pictures "")
foreach(name ${sae_style_pictures})
  list(APPEND sae_pictures ${sae_bundle}/${name}.png)
  string(APPEND sae_style_qrc_pictures "    <file>${name}.png</file>\n")
endforeach()

add_executable(shared_app_elements_draw_pictures res/draw_pictures.cpp)
target_include_directories(shared_app_elements_draw_pictures PRIVATE src)
target_link_libraries(shared_app_elements_draw_pictures PRIVATE Qt5::Gui)
# A sanitized build checks the drawing too, but a tool run of the build must not fail on what Qt
# keeps until the process ends.
add_custom_command(OUTPUT ${sae_pictures}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sae_bundle}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:shared_app_elements_draw_pictures> ${sae_bundle}
  DEPENDS shared_app_elements_draw_pictures
  COMMENT "Drawing the pictures of the bundle shared_app_elements" VERBATIM)

find_file(MELKO_DEJAVU_SANS DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED NO_DEFAULT_PATH)
# The headings' face is the condensed bold one: the wide bold face cuts lines of the 340-pixel
# windows that the interface's own bold face fits, such as a summary's title with its date.
find_file(MELKO_DEJAVU_SANS_CONDENSED_BOLD DejaVuSansCondensed-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu
          REQUIRED NO_DEFAULT_PATH)
set(sae_fonts ${sae_bundle}/Interstate-Light2.ttf ${sae_bundle}/Interstate-Bold2.ttf)
add_executable(shared_app_elements_name_typeface res/name_typeface.cpp)
add_custom_command(OUTPUT ${sae_fonts}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sae_bundle}
  COMMAND shared_app_elements_name_typeface ${MELKO_DEJAVU_SANS} ${sae_bundle}/Interstate-Light2.ttf Interstate-Light
  COMMAND shared_app_elements_name_typeface ${MELKO_DEJAVU_SANS_CONDENSED_BOLD} ${sae_bundle}/Interstate-Bold2.ttf
          Interstate-Bold
  DEPENDS ${MELKO_DEJAVU_SANS} ${MELKO_DEJAVU_SANS_CONDENSED_BOLD} shared_app_elements_name_typeface
  COMMENT "Taking the interface's typefaces from the DejaVu fonts under the interface's family names" VERBATIM)

# The list lives beside the files it names; written only when it changes, so that the bundle is
# compiled again only when its contents change.
set(sae_qrc ${sae_bundle}/shared_app_elements.qrc)
file(CONFIGURE OUTPUT ${sae_qrc} CONTENT
  "<!DOCTYPE RCC><RCC version=\"1.0\">
<qresource prefix=\"/fonts\">
    <file>Interstate-Light2.ttf</file>
    <file>Interstate-Bold2.ttf</file>
</qresource>
<qresource prefix=\"/shared_app_elements/res\">
${sae_qrc_res}</qresource>
<qresource prefix=\"/shared_app_elements\">
${sae_qrc_top}</qresource>
</RCC>
")

# rcc adds a static object that registers the bundle as soon as the library is loaded; whether
# and when the bundle is reachable is the start-up's decision (InitializeSharedAppElements), so
# that object is cut off.
set(sae_bundle_source ${CMAKE_CURRENT_BINARY_DIR}/qrc_shared_app_elements.cpp)
add_custom_command(OUTPUT ${sae_bundle_source}
  COMMAND Qt5::rcc --name shared_app_elements --no-compress --format-version 1 ${sae_qrc}
          -o ${sae_bundle_source}.full
  COMMAND ${CMAKE_COMMAND} -D INPUT=${sae_bundle_source}.full -D OUTPUT=${sae_bundle_source}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/res/without_load_time_registration.cmake
  DEPENDS ${sae_qrc} ${sae_pictures} ${sae_fonts} res/without_load_time_registration.cmake
  COMMENT "Compiling the resource bundle shared_app_elements" VERBATIM)
set_source_files_properties(${sae_bundle_source} PROPERTIES SKIP_AUTOMOC ON SKIP_UNITY_BUILD_INCLUSION ON)
target_sources(shared_app_elements PRIVATE ${sae_bundle_source})

# The style sheets of scroll bars, check boxes and radio buttons with the indicators they name:
# compiled into the library and registered when a style is first loaded, apart from the bundle,
# so that a style never lacks its pictures.
set(sae_style_qrc ${sae_bundle}/style_sheets.qrc)
set(sae_style_sheets_dir ${CMAKE_CURRENT_SOURCE_DIR}/res/Stysheet-Files)
set(sae_style_qrc_sheets "")
foreach(sheet chatRecordVerticalScrollBar inputBoxVerticalScrollBar QCheckBox QRadioButton)
  string(APPEND sae_style_qrc_sheets "    <file alias=\"${sheet}.qss\">${sae_style_sheets_dir}/${sheet}.qss</file>\n")
endforeach()
file(CONFIGURE OUTPUT ${sae_style_qrc} CONTENT
  "<!DOCTYPE RCC><RCC version=\"1.0\">
<qresource prefix=\"/Stysheet-Files\">
${sae_style_qrc_sheets}</qresource>
<qresource prefix=\"/shared\">
${sae_style_qrc_pictures}</qresource>
</RCC>
")
qt5_add_resources(sae_style_sheets_source ${sae_style_qrc})
set_source_files_properties(${sae_style_sheets_source} PROPERTIES SKIP_AUTOMOC ON SKIP_UNITY_BUILD_INCLUSION ON)
target_sources(shared_app_elements PRIVATE ${sae_style_sheets_source})
