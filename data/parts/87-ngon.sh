# The sample's polygon zone: an n-gon that the server places to the right of the way to the
# station (a hexagon standing upright, facing the route; its corners and colour come in its
# state, the client draws the filled, outlined polygon through them). Its type id follows the
# freighter's wreck (39; data/README.md).
# Sourced by make_sample_data.sh with $root, $src and $out set.
cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The polygon zone (type 39): no model, no collision shape; its look is its state's.
object("sample_ngon", "NGonClass", "Fixed", { Radius = "50", NoOG = "1" })
LUA
