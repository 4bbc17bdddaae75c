release_main() {
    sources=$(fetch_sources "$target")
    ls "$sources"
}
