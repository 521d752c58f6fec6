#version 440
// One axis of a Gaussian blur: 17 taps along `texelStep` (one texel of the
// source along the axis, in texture coordinates), weights of `spread`
// texels. The source's edges are repeated (it samples clamped to edge).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texelStep;
    float spread;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    float s = max(spread, 0.3);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -8; i <= 8; ++i) {
        float w = exp(-0.5 * float(i * i) / (s * s));
        sum += texture(source, qt_TexCoord0 + texelStep * float(i)) * w;
        total += w;
    }
    fragColor = sum / total * qt_Opacity;
}
