// Entry of the HUD window's page. The HUD itself (mirrored picture and overlay) mounts here
// once it is built; until then the page stays empty rather than showing a stand-in.
import '../shell/styles.css';
