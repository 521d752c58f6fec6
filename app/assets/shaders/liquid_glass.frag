#version 440
// Refracting, tinted glass over an already softly blurred backdrop.
// All lengths are in physical pixels; the effect covers the rectangle
// u_rect with corner radius u_radius and is transparent outside it.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 u_rect;         // x, y, width, height
    float u_radius;      // corner radius
    float u_bevel;       // width of the refracting rim
    float u_lens;        // width of the lens zone inside the rim
    float u_lens_power;  // how sharply the rim's bending falls off inwards
    float u_dispersion;  // spread between the colour channels on the rim
    float u_blur;        // extra blur radius of the refracted samples
    float u_vibrancy;    // saturation factor
    float u_contrast;    // contrast factor
    float u_brightness;  // added brightness
    float u_tint;        // strength of the tint colour
    vec3 u_tint_color;   // tint colour, 0..1
    vec2 u_light;        // direction towards the light
};

layout(binding = 1) uniform sampler2D source;

float roundedBoxDistance(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

// Outward normal of the rounded box at p.
vec2 outwardNormal(vec2 p, vec2 halfSize, float r) {
    const float e = 0.75;
    vec2 g = vec2(roundedBoxDistance(p + vec2(e, 0.0), halfSize, r) - roundedBoxDistance(p - vec2(e, 0.0), halfSize, r),
                  roundedBoxDistance(p + vec2(0.0, e), halfSize, r) - roundedBoxDistance(p - vec2(0.0, e), halfSize, r));
    float len = length(g);
    return len > 1e-4 ? g / len : vec2(0.0);
}

// A small tent filter of radius u_blur around uv.
vec3 blurredSample(vec2 uv, vec2 texel) {
    vec2 o = texel * u_blur;
    vec3 c = texture(source, uv).rgb * 4.0;
    c += texture(source, uv + vec2(o.x, 0.0)).rgb * 2.0;
    c += texture(source, uv - vec2(o.x, 0.0)).rgb * 2.0;
    c += texture(source, uv + vec2(0.0, o.y)).rgb * 2.0;
    c += texture(source, uv - vec2(0.0, o.y)).rgb * 2.0;
    c += texture(source, uv + o).rgb;
    c += texture(source, uv - o).rgb;
    c += texture(source, uv + vec2(o.x, -o.y)).rgb;
    c += texture(source, uv + vec2(-o.x, o.y)).rgb;
    return c / 16.0;
}

void main() {
    vec2 size = max(u_rect.zw, vec2(1.0));
    vec2 halfSize = size * 0.5;
    vec2 p = qt_TexCoord0 * size - halfSize;
    float r = clamp(u_radius, 0.0, min(halfSize.x, halfSize.y));
    float d = roundedBoxDistance(p, halfSize, r);
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    if (coverage <= 0.0) {
        fragColor = vec4(0.0);
        return;
    }

    float inside = -d;
    vec2 n = outwardNormal(p, halfSize, r);
    // The rim bends light strongly at the edge, less further in; the lens
    // zone inside it magnifies gently.
    float rim = u_bevel > 0.0 ? clamp(1.0 - inside / u_bevel, 0.0, 1.0) : 0.0;
    float lensZone = (u_bevel + u_lens) > 0.0 ? clamp(1.0 - inside / (u_bevel + u_lens), 0.0, 1.0) : 0.0;
    float shift = pow(rim, u_lens_power) * u_bevel * 0.6 + lensZone * lensZone * u_lens * 0.2;
    vec2 texel = 1.0 / size;
    vec2 uv = clamp(qt_TexCoord0 - n * shift * texel, vec2(0.0), vec2(1.0));

    vec3 colour;
    if (u_dispersion > 0.0) {
        vec2 spread = n * u_dispersion * rim * texel;
        colour = vec3(blurredSample(uv - spread, texel).r, blurredSample(uv, texel).g,
                      blurredSample(uv + spread, texel).b);
    } else {
        colour = blurredSample(uv, texel);
    }

    float luma = dot(colour, vec3(0.2126, 0.7152, 0.0722));
    colour = mix(vec3(luma), colour, u_vibrancy);
    colour = (colour - 0.5) * u_contrast + 0.5;
    colour += vec3(u_brightness);
    colour = mix(colour, u_tint_color, u_tint);
    // The rim facing the light catches a little of it.
    float facing = max(dot(n, normalize(u_light)), 0.0);
    colour += vec3(facing * rim * 0.12);
    colour = clamp(colour, 0.0, 1.0);

    float alpha = coverage * qt_Opacity;
    fragColor = vec4(colour * alpha, alpha);
}
