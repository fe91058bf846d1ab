-- The image class: iup.image{ {row 1 pixel values}, {row 2} ..., colors = {"r g b", ...} };
-- pixel value k takes palette entry k.
image = Class{
	prefix = "image",
	callbacks = {},
	single = true,
	consumed = { colors = true },
	create = function(args)
		local rows = {}
		for i, row in ipairs(args) do rows[i] = row end
		return Image(rows, args.colors or {})
	end,
}
