# Generates a source file holding every file of `dist_dir` as a Brotli-compressed entry.
# The file list is re-read whenever files appear or vanish, and the table is regenerated
# whenever one of them changes.
function(korvel_embed_assets out_var dist_dir name)
    if(NOT IS_DIRECTORY "${dist_dir}" OR NOT EXISTS "${dist_dir}/index.html")
        message(FATAL_ERROR "No web build with index.html in '${dist_dir}'")
    endif()
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS "${dist_dir}/*")
    set(_out "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    add_custom_command(
        OUTPUT "${_out}"
        COMMAND korvel_pack_assets "${dist_dir}" "${_out}"
        DEPENDS korvel_pack_assets ${_files}
        COMMENT "Embedding ${dist_dir}"
        VERBATIM)
    set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()
