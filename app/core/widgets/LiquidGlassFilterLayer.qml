import QtQuick
import Moravine

// The glass filter behind a surface: the backdrop softly blurred and, where
// the renderer runs shaders and the glass program is loaded, refracted and
// tinted by it. Without the shader, or without a backdrop to capture, only
// the soft blur shows.
Item {
    id: filterLayer

    property liquidGlassOptics optics: LiquidGlass.optics(false, false)
    property real borderRadius: 0
    // The item beneath the surface to blur; one that contains the surface
    // cannot be captured and is ignored.
    property Item backdropSource: null
    // False for a plain blur that never uses the shader.
    property bool shaderAllowed: true

    readonly property bool supported: shaderAllowed && LiquidGlass.shaderLoaded
                                      && LiquidGlass.shaderSupported(GraphicsInfo.api)
    // Whether the shader is drawing right now.
    readonly property bool shaderActive: shaderLoader.item !== null && shaderLoader.item.usable
    readonly property Item capturedItem: backdropSource && !LiquidGlass.contains(backdropSource, filterLayer)
                                         ? backdropSource : null
    readonly property real devicePixelRatio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    property rect captureRect: Qt.rect(0, 0, 0, 0)

    function updateCaptureRect() {
        if (!capturedItem)
            return
        const r = filterLayer.mapToItem(capturedItem, 0, 0, width, height)
        if (r.x !== captureRect.x || r.y !== captureRect.y || r.width !== captureRect.width
                || r.height !== captureRect.height)
            captureRect = r
    }

    onWidthChanged: updateCaptureRect()
    onHeightChanged: updateCaptureRect()
    onXChanged: updateCaptureRect()
    onYChanged: updateCaptureRect()
    onCapturedItemChanged: updateCaptureRect()
    onVisibleChanged: updateCaptureRect()
    Component.onCompleted: {
        updateCaptureRect()
        if (shaderAllowed && !LiquidGlass.shaderLoaded)
            LiquidGlass.preloadShader()
    }

    // Moving an item further up (a scrolling list) moves the surface over
    // its backdrop without telling it: follow every frame. The software
    // blur reads what lies beneath at paint time and needs no rectangle.
    Connections {
        target: filterLayer.softwareRenderer || !filterLayer.capturedItem || !filterLayer.visible
                ? null : filterLayer.Window.window
        function onAfterAnimating() { filterLayer.updateCaptureRect() }
    }

    readonly property bool softwareRenderer: GraphicsInfo.api === GraphicsInfo.Software

    // The soft blur. The software renderer blurs what lies beneath on the
    // CPU; other renderers take the backdrop item under the surface, halve
    // its resolution step by step and scale it up again smoothly.
    // The form a renderer does not use is out of the layer (a hidden item
    // keeps its nodes in the scene graph, walked in every frame).
    SoftwareBackdropBlur {
        anchors.fill: parent
        visible: filterLayer.softwareRenderer
        parent: filterLayer.softwareRenderer ? filterLayer : null
        z: -1
        blurSigma: filterLayer.optics.blurSigma
        cornerRadius: LiquidGlass.uniformRadius(filterLayer.borderRadius, width, height)
    }

    // The soft blur on other renderers: the backdrop under the surface
    // halved step by step (each step averages 2 x 2 pixels) down to
    // `reduction`, blurred there along each axis by a Gaussian of the
    // optics' sigma, and stretched back smoothly. The reduction keeps the
    // sigma within 3 reduced pixels, which the blur's taps cover.
    readonly property real deviceSigma: Math.max(0, optics.blurSigma * devicePixelRatio)
    readonly property int reduction: deviceSigma <= 12 ? 4 : deviceSigma <= 24 ? 8 : 16
    // The steps' boxes blur a little already (variance about r^2 / 9).
    readonly property real reducedSigma: Math.sqrt(Math.max(0, deviceSigma * deviceSigma
                                                               - reduction * reduction / 9)) / reduction
    function reducedSize(factor) {
        return Qt.size(Math.max(1, Math.ceil(width * devicePixelRatio / factor)),
                       Math.max(1, Math.ceil(height * devicePixelRatio / factor)))
    }
    readonly property size blurSize: reducedSize(reduction)

    // Captured only while this layer shows: the textures are made again only
    // when what lies beneath changes (or the surface moves over it).
    ShaderEffectSource {
        id: half
        anchors.fill: parent
        visible: !filterLayer.softwareRenderer && filterLayer.capturedItem !== null
        parent: filterLayer.softwareRenderer ? null : filterLayer
        sourceItem: visible ? filterLayer.capturedItem : null
        sourceRect: filterLayer.captureRect
        textureSize: filterLayer.reducedSize(2)
        smooth: true
    }
    ShaderEffectSource {
        id: quarter
        anchors.fill: parent
        visible: half.visible && filterLayer.reduction > 4
        parent: filterLayer.softwareRenderer ? null : filterLayer
        sourceItem: visible ? half : null
        hideSource: true
        textureSize: filterLayer.reducedSize(4)
        smooth: true
    }
    ShaderEffectSource {
        id: eighth
        anchors.fill: parent
        visible: half.visible && filterLayer.reduction > 8
        parent: filterLayer.softwareRenderer ? null : filterLayer
        sourceItem: visible ? quarter : null
        hideSource: true
        textureSize: filterLayer.reducedSize(8)
        smooth: true
    }
    // The last halving, at the blur's size: only the blur reads it, it is
    // not shown.
    ShaderEffectSource {
        id: reduced
        anchors.fill: parent
        visible: half.visible
        parent: filterLayer.softwareRenderer ? null : filterLayer
        sourceItem: visible ? (eighth.visible ? eighth : quarter.visible ? quarter : half) : null
        hideSource: true
        textureSize: filterLayer.blurSize
        smooth: true
        opacity: 0
    }
    ShaderEffect {
        id: blurAcross
        anchors.fill: parent
        visible: half.visible
        parent: filterLayer.softwareRenderer ? null : filterLayer
        property variant source: reduced
        property vector2d texelStep: Qt.vector2d(1 / filterLayer.blurSize.width, 0)
        property real spread: filterLayer.reducedSigma
        fragmentShader: "qrc:/moravine/assets/shaders/backdrop_blur.frag.qsb"
    }
    ShaderEffectSource {
        id: blurredAcross
        anchors.fill: parent
        visible: half.visible
        parent: filterLayer.softwareRenderer ? null : filterLayer
        sourceItem: visible ? blurAcross : null
        hideSource: true
        textureSize: filterLayer.blurSize
        smooth: true
        // Only the second pass reads it.
        opacity: 0
    }
    ShaderEffect {
        id: blurDown
        anchors.fill: parent
        visible: half.visible
        parent: filterLayer.softwareRenderer ? null : filterLayer
        property variant source: blurredAcross
        property vector2d texelStep: Qt.vector2d(0, 1 / filterLayer.blurSize.height)
        property real spread: filterLayer.reducedSigma
        fragmentShader: "qrc:/moravine/assets/shaders/backdrop_blur.frag.qsb"
    }
    ShaderEffectSource {
        id: softBlur
        anchors.fill: parent
        visible: half.visible
        parent: filterLayer.softwareRenderer ? null : filterLayer
        sourceItem: visible ? blurDown : null
        hideSource: true
        textureSize: filterLayer.blurSize
        smooth: true
        opacity: filterLayer.shaderActive ? 0 : 1
    }

    Loader {
        id: shaderLoader
        anchors.fill: parent
        // The shader refracts the captured backdrop; with none to capture it
        // would tint an empty texture into a dark slab, so the surface keeps
        // its tint box over what lies beneath instead.
        active: filterLayer.supported && filterLayer.capturedItem !== null
                && filterLayer.width > 0 && filterLayer.height > 0
        sourceComponent: ShaderEffect {
            id: glass

            property variant source: softBlur
            property vector4d u_rect
            property real u_radius
            property real u_bevel
            property real u_lens
            property real u_lens_power
            property real u_dispersion
            property real u_blur
            property real u_vibrancy
            property real u_contrast
            property real u_brightness
            property real u_tint
            property vector3d u_tint_color
            property vector2d u_light

            property bool usable: false

            fragmentShader: LiquidGlass.shaderProgram
            // Kept as a texture, drawn again only when the blurred backdrop
            // or the uniforms change: other frames of the window (a moving
            // lyric line, a progress bar) copy it instead of running the
            // shader over the whole surface.
            layer.enabled: true

            function rebuild() {
                if (status === ShaderEffect.Error) {
                    LiquidGlass.recordShaderFailure(log)
                    usable = false
                    return
                }
                if (!LiquidGlass.configureShader(glass, filterLayer.optics, width, height, filterLayer.devicePixelRatio)) {
                    LiquidGlass.recordShaderFailure("the glass shader lacks a uniform")
                    usable = false
                    return
                }
                u_radius = LiquidGlass.uniformRadius(filterLayer.borderRadius, width, height) * filterLayer.devicePixelRatio
                usable = true
            }

            onStatusChanged: rebuild()
            onWidthChanged: rebuild()
            onHeightChanged: rebuild()
            Component.onCompleted: rebuild()
            Connections {
                target: filterLayer
                function onOpticsChanged() { glass.rebuild() }
                function onBorderRadiusChanged() { glass.rebuild() }
                function onDevicePixelRatioChanged() { glass.rebuild() }
            }
        }
    }
}
